// The desktop windows, real ones: the launcher with its settings file, and the main window
// driven by the study engine against the simulated portal.

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QDBusConnection>
#include <QFile>
#include <QDBusConnectionInterface>
#include <QMessageBox>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "gui/dialogs.h"
#include "gui/history_window.h"
#include "gui/hours_chart.h"
#include "gui/push_dialog.h"
#include "gui/freedesktop_notifications.h"
#include "gui/notifier.h"
#include "gui/skin.h"
#include "gui/launcher_window.h"
#include "gui/main_window.h"
#include "gui/qt_study_view.h"
#include "gui/browser_view.h"
#include "gui/reflection_window.h"
#include "gui/window_placement.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/scenario.h"
#include "ledger/study_ledger.h"
#include "push/push_sender.h"
#include "settings/app_settings.h"
#include "support/raw_http_server.h"
#include "study/engine_thread.h"
#include "study/main_window_presenter.h"
#include "support/temp_dir.h"
#include "ui_launcher.h"
#include "ui_main_window.h"
#include "web/http_client.h"

namespace velmora::test {
namespace {

// Waits, handling events, until the condition holds or five seconds pass.
template <typename Condition>
bool eventually(Condition condition) {
    // The condition is tested before the first wait, so one that already holds costs no time, and
    // it is called once more for the return value, so it must bear being called repeatedly. 500
    // rounds of 10 ms make the five seconds. The wait has to run the event loop: what other
    // threads hand to the windows would not arrive during a plain sleep.
    for (int i = 0; i < 500 && !condition(); ++i) {
        QTest::qWait(10);
    }
    return condition();
}

TEST(Launcher, RestoresTheElectiveChoiceAndStartsWithoutStopRules) {
    TempDir dir;
    // The file is written as raw GBK bytes. The literals below are split before the digit because
    // a hex escape takes in every hex digit that follows: \xF2 directly followed by 2 would be
    // read as one oversized escape instead of a byte and the character 2.
    const auto file = dir.path / "settings.dat";
    // GBK bytes of: [单选框] 单选框2=真 / [编辑框] 编辑框2=10
    std::ofstream(file, std::ios::binary)
        << "[\xB5\xA5\xD1\xA1\xBF\xF2]\r\n\xB5\xA5\xD1\xA1\xBF\xF2"
           "2=\xD5\xE6\r\n"
           "[\xB1\xE0\xBC\xAD\xBF\xF2]\r\n\xB1\xE0\xBC\xAD\xBF\xF2"
           "2=10\r\n";
    std::optional<StudySettings> started;
    // Allocated on the heap because the launcher destroys itself after a successful start; one on
    // the stack would be destroyed twice. The first hook receives the settings when studying
    // starts.
    auto* launcher = new LauncherWindow(file, {[&](const StudySettings& s) { started = s; }, {}});
    launcher->show();
    EXPECT_TRUE(launcher->ui().单选框2->isChecked());
    EXPECT_FALSE(launcher->ui().单选框1->isChecked());
    EXPECT_EQ(launcher->ui().编辑框2->text(), QStringLiteral("10"));
    EXPECT_EQ(launcher->windowTitle(), QStringLiteral("Tessary软件>>Velmora网络学院学习助手V3.4"));
    // A QPointer turns null when its object is destroyed, so the end of the launcher can be
    // checked without touching the raw pointer, which dangles by then.
    QPointer<LauncherWindow> alive(launcher);
    QTest::mouseClick(launcher->ui().按钮1, Qt::LeftButton);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->course_kind, CourseKind::elective);
    EXPECT_EQ(started->stop_mode, StopMode::none);
    EXPECT_TRUE(eventually([&] { return alive.isNull(); }));  // the launcher is destroyed
    EXPECT_NE(TempDir::read_file(file).find("\xB5\xA5\xD1\xA1\xBF\xF2"
                                            "2=\xD5\xE6\r\n"),
              std::string::npos);
}

TEST(Launcher, NoCourseKindShowsTheMessageAndStaysUsable) {
    TempDir dir;
    bool started = false;
    LauncherWindow launcher(dir.path / "settings.dat",
                            {[&](const StudySettings&) { started = true; }, {}});
    // This launcher lives on the stack, so Qt must not delete it when it closes.
    launcher.setAttribute(Qt::WA_DeleteOnClose, false);
    launcher.show();
    // Presetting the answers lets the click below run to its end with nobody at the screen; the
    // messages are then read back from Dialogs::shown().
    Dialogs::preset_answers({});
    // Button 5 alone is not a course kind. The other tests show button 1 giving required courses
    // and button 2 elective ones, and here neither is chosen.
    launcher.ui().单选框5->setChecked(true);
    QTest::mouseClick(launcher.ui().按钮1, Qt::LeftButton);
    EXPECT_FALSE(started);
    EXPECT_EQ(Dialogs::shown(),
              (std::vector<QString>{QStringLiteral("请选择学习什么类型的课程！！")}));
    EXPECT_TRUE(launcher.ui().按钮1->isEnabled());
    EXPECT_TRUE(launcher.isVisible());
    EXPECT_FALSE(std::filesystem::exists(dir.path / "settings.dat"));  // nothing saved
}

// Goes through one launcher twice: first with refused hours, which must leave it usable, then with
// valid hours, which start the run and write the file.
TEST(Launcher, StopRulesAndBadHoursAndTheSettingsWrittenBack) {
    TempDir dir;
    const auto file = dir.path / "settings.dat";
    std::optional<StudySettings> started;
    auto* launcher = new LauncherWindow(file, {[&](const StudySettings& s) { started = s; }, {}});
    launcher->show();
    launcher->ui().单选框1->setChecked(true);
    launcher->ui().单选框6->setChecked(true);
    // The line break is there on purpose: the settings file holds one key a line, so the text must
    // come back below as the single line a><br><b.
    launcher->ui().编辑框1->setPlainText(QStringLiteral("a\nb"));
    // Hours that are not a number, or beyond any sensible count, are said so; nothing starts.
    for (const char* bad : {"abc", "0", "99999999999999999999", "20000"}) {
        // The four inputs fail for different reasons: no number at all, zero, twenty digits that
        // overflow a 64-bit integer, and 20000, which fits an integer but exceeds the limit.
        // Answers are preset anew in each pass, and the count of exactly one message holds only if
        // the messages of the pass before are gone.
        Dialogs::preset_answers({true});
        launcher->ui().编辑框3->setText(QString::fromUtf8(bad));
        QTest::mouseClick(launcher->ui().按钮1, Qt::LeftButton);
        EXPECT_FALSE(started) << bad;
        EXPECT_EQ(Dialogs::shown().size(), 1u) << bad;
        EXPECT_TRUE(launcher->ui().按钮1->isEnabled()) << bad;
    }
    Dialogs::preset_answers({});
    launcher->ui().编辑框3->setText(QStringLiteral("120"));
    QTest::mouseClick(launcher->ui().按钮1, Qt::LeftButton);
    ASSERT_TRUE(started);
    EXPECT_EQ(started->course_kind, CourseKind::required);
    EXPECT_EQ(started->stop_mode, StopMode::total_hours);
    EXPECT_EQ(started->shut_down_at_total_hours, 120);
    // Compared as bytes, since the file is GBK while this source's own texts are Unicode.
    const std::string text = TempDir::read_file(file);
    // 编辑框1=a><br><b, and 单选框6=真
    EXPECT_NE(text.find("\xB1\xE0\xBC\xAD\xBF\xF2"
                        "1=a><br><b\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\xB5\xA5\xD1\xA1\xBF\xF2"
                        "6=\xD5\xE6\r\n"),
              std::string::npos);
}

// 够5学时后明天继续 and the study hours: hours that are not times are said so; good ones start
// and are remembered; an empty box stands for velmora.ini's hours, shown in it.
TEST(Launcher, TheNextDayRuleAndTheStudyHours) {
    TempDir dir;
    const auto file = dir.path / "settings.dat";
    std::optional<StudySettings> started;
    auto* launcher = new LauncherWindow(file, {[&](const StudySettings& s) { started = s; }, {}});
    // parse() gives a result that may be empty; it is dereferenced unchecked because the literal
    // is a valid range. The default is set before the window is shown, and appears as the
    // placeholder, not as text, so the box itself still counts as empty.
    launcher->set_default_study_hours(*HoursOfDay::parse("09:00-21:00"));
    launcher->show();
    EXPECT_EQ(launcher->ui().编辑框4->placeholderText(), QStringLiteral("09:00-21:00"));
    launcher->ui().单选框1->setChecked(true);
    launcher->ui().单选框7->setChecked(true);
    Dialogs::preset_answers({true});
    // Words for a time, not a range in digits. The start must be refused with a message that names
    // the study hours.
    launcher->ui().编辑框4->setText(QStringLiteral("早上八点"));
    QTest::mouseClick(launcher->ui().按钮1, Qt::LeftButton);
    EXPECT_FALSE(started);
    ASSERT_EQ(Dialogs::shown().size(), 1u);
    EXPECT_TRUE(Dialogs::shown()[0].contains(QStringLiteral("学习时段")));
    Dialogs::preset_answers({});
    launcher->ui().编辑框4->setText(QStringLiteral("08:00-12:00,14:00-18:00"));
    QTest::mouseClick(launcher->ui().按钮1, Qt::LeftButton);
    ASSERT_TRUE(started);
    // Button 7 sets two things at once: the daily stop rule and the flag to wait for the next day.
    // Losing either would turn this into a different rule.
    EXPECT_TRUE(started->daily_wait);
    EXPECT_EQ(started->stop_mode, StopMode::daily_hours);
    EXPECT_EQ(started->study_hours.text(), "08:00-12:00,14:00-18:00");
    // Read back through the settings reader instead of by searching for bytes, so that writing and
    // reading are checked against each other, including the indexes daily_wait and
    // study_hours_box.
    const StoredLauncherState stored = read_launcher_state(file);
    EXPECT_EQ(stored.radio[daily_wait], true);
    EXPECT_EQ(stored.edit[study_hours_box], "08:00-12:00,14:00-18:00");
}

// 推送设置: a test notice to what is filled in, and the keys written to velmora.ini (0600).
TEST(PushSettingsDialog, SendsATestAndSavesTheTargets) {
    TempDir dir;
    // A real HTTP server on this machine that answers 200 to whatever it gets. The hooks below
    // call the real sending and saving functions, so the test covers the whole way from the text
    // field to the request and to velmora.ini.
    RawHttpServer receiver(
        [](const RecordedRequest&) { return http_reply("HTTP/1.1 200 OK", "", "ok"); });
    PushDialog::Hooks hooks;
    hooks.test = [](const PushSettings& push) {
        std::vector<std::string> lines;
        for (const auto& result : send_test_notice(push)) {
            lines.push_back(result_line(result));
        }
        return lines;
    };
    hooks.save = [&](const PushSettings& push) { return save_push_settings(dir.path, push); };
    PushDialog dialog(PushSettings{}, hooks);
    dialog.show();
    dialog.field("webhook")->setText(QStringLiteral("ftp://nowhere"));
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    EXPECT_TRUE(dialog.results()->text().contains(QStringLiteral("http://")));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "velmora.ini")) << "nothing saved";

    dialog.field("webhook")->setText(QString::fromStdString(receiver.base_url() + "/hook"));
    QTest::mouseClick(dialog.test_button(), Qt::LeftButton);
    // The result line is waited for with events running, because the request has to travel to the
    // receiver and back before there is a text to compare. On failure the text found is printed.
    EXPECT_TRUE(eventually([&] {
        return dialog.results()->text() == QStringLiteral("webhook：成功（HTTP 200）");
    })) << dialog.results()->text().toStdString();
    EXPECT_EQ(receiver.requests().size(), 1u);
    QTest::mouseClick(dialog.save_button(), Qt::LeftButton);
    // The dialog was opened with show(), not exec(), so its outcome is read from result() after
    // the click on save.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const AppSettings read = load_app_settings(dir.path);
    EXPECT_EQ(read.push.webhook, receiver.base_url() + "/hook");
    EXPECT_EQ(read.push.events, default_push_events());
    // An exact comparison: one extra permission bit for the group or for others fails the test.
    EXPECT_EQ(std::filesystem::status(dir.path / "velmora.ini").permissions(),
              std::filesystem::perms(0600));

    // 学时未计入 has a box of its own: off, 学时被撤销 stays on.
    PushDialog again(read.push, hooks);
    // The box is looked up by its visible label. If the label changes the pointer stays null, and
    // the ASSERT below ends the test before it is used.
    QCheckBox* not_counted = nullptr;
    for (QCheckBox* box : again.findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("学时未计入")) {
            not_counted = box;
        }
    }
    ASSERT_NE(not_counted, nullptr);
    EXPECT_TRUE(not_counted->isChecked());
    not_counted->setChecked(false);
    // click() also works on a dialog that was not shown, which this second one was not.
    again.save_button()->click();
    const AppSettings reread = load_app_settings(dir.path);
    // Both sides are checked, since an event set that was emptied altogether would also lack
    // credit_not_counted.
    EXPECT_TRUE(reread.push.events.count(PushEvent::credit_revoked));
    EXPECT_FALSE(reread.push.events.count(PushEvent::credit_not_counted));
}

// 学习记录: a bar a portal day with the hours the portal counted, the courses newest first,
// a credit taken back in red.
TEST(HistoryWindowTest, ShowsADayABarAndTheCourses) {
    TempDir dir;
    const auto file = dir.path / StudyLedger::file_name();
    {
        // The ledger has a scope of its own, so it is closed before the window opens the same
        // file. The window gets the same eight hours as the ledger, as both have to agree on where
        // a portal day begins.
        StudyLedger ledger(file, std::chrono::hours(8));
        const auto now = std::chrono::system_clock::now();
        const double hours[] = {5, 2.5, 4};
        for (int d = 0; d < 3; ++d) {
            // d = 0 is two days ago and d = 2 is today, so the sessions are written oldest first.
            // Each starts with 10 + d credits and ends with 11 + d, so the last reading is 13, the
            // figure the summary must show as 13 / 83.
            const auto at = now - std::chrono::days(2 - d);
            ledger.session_started("demo", std::to_string(1000 + d), "课程" + std::to_string(d),
                                   "required", at, 0, 10.0 + d);
            ledger.session_ended(SessionEnd::portal_count, at + std::chrono::minutes(30), 30,
                                 30.75, 11.0 + d, std::chrono::minutes(30));
            ledger.credits_read("demo", at, 11.0 + d);
            ledger.todays_hours_read("demo", at, hours[d]);
        }
        // front() is the oldest session, that of d = 0. The window lists the newest first, so the
        // mark is expected in its last row, row 2.
        ledger.mark_revoked(ledger.sessions("demo", "0000").front().id);
        // A session of another account in the same file. It must add no row to the course table,
        // which is why three rows are expected there and not four.
        ledger.session_started("other", "9", "别人的课", "elective", now, 0, 1.0);
    }
    auto* window = new HistoryWindow(file, std::chrono::hours(8), "demo", 60);
    QPointer<HistoryWindow> alive(window);
    window->show();
    // The chart is measured and grabbed below, which needs a window that is laid out and on the
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->day_count(), 3);
    HoursChart* chart = window->chart();
    ASSERT_EQ(chart->days().size(), 3u);
    EXPECT_DOUBLE_EQ(chart->days()[0].hours, 5);
    EXPECT_DOUBLE_EQ(chart->days()[1].hours, 2.5);
    EXPECT_DOUBLE_EQ(chart->days()[2].hours, 4);
    // Drawn: the five-hour day's bar reaches the daily line, the 2.5-hour day's half of it.
    const QImage drawn = chart->grab().toImage();
    const QRect plot = chart->plot_area();
    const auto bar_at = [&](int day, double hours) {
        // The plot is divided into three equal slots and this is the middle of one: day 1 gives
        // 3/6, half the width, and day 2 gives 5/6. With another number of days the divisor 6 has
        // to change too.
        const int x = plot.left() + plot.width() * (2 * day + 1) / 6;
        // Looks two pixels below the height of the given hours, clear of the blurred edge a bar's
        // top may have, and compares with the exact bar colour.
        return drawn.pixelColor(x, chart->y_of(hours) + 2) == QColor(0x3a, 0x7b, 0xd5);
    };
    // Two probes enclose each bar's top: the bar of 2.5 hours must be coloured at 2.4 and no
    // longer at 2.7, and that of 4 hours at 3.9 but not at 4.2.
    EXPECT_TRUE(bar_at(1, 2.4));
    EXPECT_FALSE(bar_at(1, 2.7));
    EXPECT_TRUE(bar_at(2, 3.9));
    EXPECT_FALSE(bar_at(2, 4.2));
    ASSERT_EQ(window->courses()->rowCount(), 3) << "only this account's";
    EXPECT_EQ(window->courses()->item(0, 2)->text(), QStringLiteral("课程2")) << "newest first";
    EXPECT_EQ(window->courses()->item(2, 5)->text(), QStringLiteral("学时被撤销"));
    EXPECT_EQ(window->courses()->item(2, 5)->foreground().color(), QColor(0xcc, 0, 0));
    EXPECT_TRUE(window->summary()->text().contains(QStringLiteral("13 / 83")))
        << window->summary()->text().toStdString();
    // A picture for people to look at, saved when the variable names a folder. Unset or empty,
    // nothing is written, and the test's outcome does not depend on it.
    if (const QByteArray folder = qgetenv("VELMORA_SCREENSHOTS"); !folder.isEmpty()) {
        window->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/history.png"));
    }
    // Closing is what deletes this window, so the test has no delete of its own and waits for the
    // pointer to turn null.
    window->close();
    EXPECT_TRUE(eventually([&] { return alive.isNull(); }));
}

TEST(Launcher, TheDownloadButtonWaitsForTheDownloadAddress) {
    TempDir dir;
    int opened = 0;
    LauncherWindow launcher(dir.path / "settings.dat", {{}, [&] { ++opened; }, {}});
    launcher.setAttribute(Qt::WA_DeleteOnClose, false);
    launcher.show();
    // A click before set_ready() must be without effect; the same click after it calls the hook
    // once.
    QTest::mouseClick(launcher.ui().按钮3, Qt::LeftButton);
    EXPECT_EQ(opened, 0) << "the address is not known before the start-up reads";
    launcher.set_ready(true);
    QTest::mouseClick(launcher.ui().按钮3, Qt::LeftButton);
    EXPECT_EQ(opened, 1);
}

TEST(Launcher, TheNewVersionOfferShowsTheAddressItWouldOpen) {
    TempDir dir;
    LauncherWindow launcher(dir.path / "settings.dat", {});
    launcher.setAttribute(Qt::WA_DeleteOnClose, false);
    // The preset true is the user's yes, which offer_new_version() passes on as its return value.
    Dialogs::preset_answers({true});
    EXPECT_TRUE(
        launcher.offer_new_version(QStringLiteral("3.5"), QStringLiteral("http://dl.example/v35")));
    EXPECT_EQ(Dialogs::shown(), (std::vector<QString>{QStringLiteral(
                                    "已出新版本：3.5  是否更新？\nhttp://dl.example/v35")}));
}

// The main window with the study engine behind it, against the simulated portal.
class MainWindowTest : public ::testing::Test {
protected:
    // Builds the program from the bottom up: simulated portal, HTTP client, portal connection,
    // accounts, window, view and presenter, and the engine last. The engine gets pointers to the
    // earlier parts, so they have to exist before it does. Derived fixtures change the scenario
    // through two fields that are read here.
    void SetUp() override {
        sim::Scenario scenario = sim::load_scenario(std::string(VELMORA_SOURCE_DIR) +
                                                    "/tests/portal_sim/scenarios/demo.json");
        scenario.minutes_per_read = 0;  // the first course keeps playing
        // Added to the scenario's own hours, while nothing_left_ below replaces the sum with 50.
        // The two settings are therefore not meant to be combined.
        scenario.required_hours_done += extra_hours_;
        if (nothing_left_) {
            // Every course studied and nothing to enrol in: the run ends at its first pass.
            for (auto& course : scenario.courses) {
                course.minutes_done = course.length_minutes;
            }
            scenario.elective_catalog.clear();
            // … and the plan met, so the portal's figures agree that nothing is left.
            scenario.required_hours_done = 50;
        }
        sim_ = std::make_unique<sim::PortalSim>(scenario);
        ASSERT_NE(sim_->start(), 0);
        http_ = std::make_unique<HttpClient>(jar_);
        // Both portal hosts point to the one simulator, so no request of the connection leaves
        // this machine.
        portal_ =
            std::make_unique<PortalConnection>(*http_, PortalHosts{sim_->host(), sim_->host()});
        accounts_ = std::make_unique<SavedAccounts>(dir_.path / "accounts.dat", PasswordEncoding{});
        views_ = make_browser_views(jar_, QString::fromStdString(sim_->host()));
        MainWindow::Hooks hooks;
        // The engine does not exist yet when this hook is made. The lambda holds the fixture and
        // looks at engine_ when the button is clicked. The two strings are copied into the posted
        // call, since the references may be gone by the time the engine's thread runs it.
        hooks.log_in = [this](const std::string& a, const std::string& p, int) {
            engine_->post([a, p](StudyEngine& e) { e.log_in(a, p); });
        };
        hooks.open_reflection_window = [this] {
            // One reflection window at a time: a second click finds the pointer set and does
            // nothing. Were the window destroyed, the QPointer would be null and the next click
            // could open a new one.
            if (!reflection_) {
                // A blank page, and a submit function that reports back at once with empty
                // results, so nothing is posted to the portal.
                reflection_ = new ReflectionWindow(*views_, QStringLiteral("about:blank"),
                                                   [](int, auto done) { done({}, {}); });
                reflection_->show();
            }
        };
        window_ = new MainWindow(QStringLiteral("公告"), *accounts_, hooks);
        view_ = std::make_unique<QtStudyView>(window_, QtStudyView::Hooks{});
        presenter_ = std::make_unique<MainWindowPresenter>(*view_);
        events_.subscribe(*presenter_);
        events_.subscribe(*view_);
        StudyEngineDeps deps;
        deps.portal = portal_.get();
        deps.view = view_.get();
        deps.events = &events_;
        // One minute, far longer than the five seconds of one eventually(), so a timer tick is
        // unlikely to interfere. A test that needs ticks posts them itself.
        deps.study_timer_period_ms = "60000";
        // An empty list is believed when read again: minutes in a run, moments here.
        deps.tunables.empty_list_recheck = {std::chrono::milliseconds(5), std::chrono::milliseconds(10)};
        // A refused login is tried again after a short wait here, not ten seconds.
        deps.tunables.retry_delays = {std::chrono::milliseconds(50)};
        engine_ = std::make_unique<EngineThread>(
            deps, StudySettings{.course_kind = CourseKind::required});
    }
    void TearDown() override {
        // The engine has to go first, because it holds pointers to the portal, the view and the
        // events, and the view works on window_. Were the window deleted earlier, a late call from
        // the engine would reach a dead object. The simulator stops last, after its clients.
        engine_.reset();
        // Null in the tests that open no reflection window, and deleting null does nothing.
        delete reflection_;
        views_.reset();  // after the window that shows one
        delete window_;
        sim_->stop();
    }
    // Logs in as the user would, through the widgets. The click merely posts the login to the
    // engine's thread, so a caller has to wait for the result with eventually().
    void log_in() {
        window_->ui().帐号组合框->setEditText(QStringLiteral("demo"));
        window_->ui().密码编辑框->setText(QStringLiteral("demo"));
        QTest::mouseClick(window_->ui().登陆按钮, Qt::LeftButton);
    }
    QString status(int part) const {
        // The parts of the status bar are labels numbered from 0 and found by object name. A label
        // that is not there reads as an empty text instead of crashing the test.
        auto* label =
            window_->ui().状态条1->findChild<QLabel*>(QStringLiteral("状态条1_%1").arg(part));
        return label ? label->text() : QString();
    }

    TempDir dir_;
    CookieJar jar_;
    std::unique_ptr<sim::PortalSim> sim_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<PortalConnection> portal_;
    std::unique_ptr<SavedAccounts> accounts_;
    // A QPointer does not own its object; this window and the reflection window are deleted by
    // hand in TearDown().
    QPointer<MainWindow> window_;
    std::unique_ptr<BrowserViews> views_;
    QPointer<ReflectionWindow> reflection_;
    // These two are set by derived fixtures before they call this SetUp(). Changed later they have
    // no effect, as the simulator has its scenario by then.
    double extra_hours_ = 0;
    bool nothing_left_ = false;
    std::unique_ptr<QtStudyView> view_;
    StudyFanOut events_;
    std::unique_ptr<MainWindowPresenter> presenter_;
    std::unique_ptr<EngineThread> engine_;
};

TEST(MainWindowAccounts, AnAccountRetypedByHandIsTypedNotPicked) {
    TempDir dir;
    SavedAccounts accounts(dir.path / "accounts.dat", PasswordEncoding{});
    // The index -1 stands for no saved entry, so each call adds an account. The log_in hook uses
    // the same value for a name that was typed.
    accounts.remember(-1, PortalSession{.password = "p1", .login_name = "first"});
    accounts.remember(-1, PortalSession{.password = "p2", .login_name = "second"});
    std::vector<int> selections;
    MainWindow::Hooks hooks;
    hooks.log_in = [&](const std::string&, const std::string&, int selection) {
        selections.push_back(selection);
    };
    MainWindow window(QString(), accounts, hooks);
    QTest::mouseClick(window.ui().登陆按钮, Qt::LeftButton);  // the first entry, picked at start
    // Typed over the picked entry, spelling the second saved account.
    window.ui().帐号组合框->lineEdit()->selectAll();
    // Real key strokes, so the combo box goes through the signals of a user's typing. The text
    // then equals the second entry, yet the selection must be reported as -1 and not as 1.
    QTest::keyClicks(window.ui().帐号组合框->lineEdit(), QStringLiteral("second"));
    QTest::mouseClick(window.ui().登陆按钮, Qt::LeftButton);
    EXPECT_EQ(selections, (std::vector<int>{0, -1}));
}

TEST_F(MainWindowTest, ShowsWhatTheEngineWritesAfterALogin) {
    auto& ui = window_->ui();
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Tessary软件>>Velmora网络学院学习助手-V3.4"));
    EXPECT_FALSE(ui.发表思悟按钮->isEnabled());
    log_in();
    ASSERT_TRUE(eventually([&] { return ui.列表框1->count() == 3; }));
    EXPECT_EQ(ui.分组框3->title(), QStringLiteral("demo登录成功"));
    EXPECT_FALSE(ui.登陆按钮->isEnabled());
    EXPECT_FALSE(ui.帐号组合框->isEnabled());
    EXPECT_TRUE(ui.发表思悟按钮->isEnabled());
    // The progress arrives separately from the course list, so it gets a wait of its own before
    // the figures are read.
    ASSERT_TRUE(eventually([&] { return ui.标签4->text() == QStringLiteral("25%"); }));
    EXPECT_EQ(ui.标签6->text(), QStringLiteral("12"));
    EXPECT_EQ(ui.标签7->text(), QStringLiteral("4.5"));
    // The total is the sum of the two labels above it: 12 + 4.5 = 16.5.
    EXPECT_EQ(ui.标签15->text(), QStringLiteral("16.5"));
    EXPECT_EQ(ui.标签22->text(), QStringLiteral("2"));
    EXPECT_EQ(ui.标签2->text(), QStringLiteral("12"));
    EXPECT_EQ(ui.标签3->text(), QStringLiteral("3"));
    EXPECT_EQ(ui.标签25->text(), QStringLiteral("今天获取学时： 1 学时"));
    EXPECT_EQ(ui.分组框2->title(),
              QStringLiteral(
                  "计划总学时：50 学时 计划总学分：20 学分  学员： 王小明  （学时可能延迟刷新）"));
    EXPECT_EQ(ui.分组框1->title(), QStringLiteral("必修课未完成：3门   (进度一分钟刷新一次)"));
    EXPECT_EQ(ui.高级选择夹1->currentIndex(), 0);
    EXPECT_EQ(ui.列表框1->currentRow(), 0);
    EXPECT_EQ(ui.列表框1->item(0)->text(), QStringLiteral("新时代党的建设总要求"));
    EXPECT_EQ(status(0), QStringLiteral("正在播放："));
    EXPECT_EQ(status(1), QStringLiteral("新时代党的建设总要求"));
    EXPECT_EQ(status(2), QStringLiteral("视频状态检测中。。。。"));
    EXPECT_TRUE(ui.图片框3->isVisible());
}

TEST_F(MainWindowTest, APasswordChangedDuringTheRunGivesTheLoginBackToTheUser) {
    auto& ui = window_->ui();
    log_in();
    ASSERT_TRUE(eventually([&] { return ui.标签4->text() == QStringLiteral("25%"); }));
    sim_->change_password("demo", "changed");
    // The session is gone and the login refused, three times in a row, each after the login's
    // wait (once or twice may be the portal's passing fault).
    ASSERT_TRUE(eventually([&] {
        // The condition has a side effect: every round posts a tick, which stands in for the
        // one-minute timer. That drives the engine through its repeated login attempts, with the
        // 50 ms delay from SetUp() between them.
        engine_->post([](StudyEngine& e) { e.tick(); });
        return ui.登陆按钮->isEnabled();
    }));
    EXPECT_EQ(ui.分组框3->title(), QStringLiteral("帐号登录：登录失败请检查"));
    EXPECT_TRUE(ui.帐号组合框->isEnabled());
    EXPECT_TRUE(ui.密码编辑框->isEnabled());
    // A refused password must be told apart from a portal that cannot be reached, which has this
    // other message.
    EXPECT_NE(status(0), QStringLiteral("无法连接门户网站，10秒后重试"));
    ui.密码编辑框->setText(QStringLiteral("changed"));
    QTest::mouseClick(ui.登陆按钮, Qt::LeftButton);
    // First the button must lock again, which shows that the new login was taken up; the success
    // title is waited for after that.
    ASSERT_TRUE(eventually([&] { return !ui.登陆按钮->isEnabled(); }));
    EXPECT_TRUE(eventually([&] { return ui.分组框3->title() == QStringLiteral("demo登录成功"); }));
}

// Every window opens inside the screen's available area; a secondary one on its parent.
TEST_F(MainWindowTest, WindowsOpenInsideTheScreenAndOnTheirParent) {
    const QRect area = window_->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window_->frameGeometry())) << "the main window";
    QTest::mouseClick(window_->ui().使用说明按钮, Qt::LeftButton);
    QWidget* usage = nullptr;
    ASSERT_TRUE(eventually([&] {
        // The usage window is recognised by being visible, having another title than the main
        // window and having the main window as its parent.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowTitle() != window_->windowTitle() &&
                w->parentWidget() == window_) {
                usage = w;
            }
        }
        return usage != nullptr;
    }));
    EXPECT_TRUE(area.contains(usage->frameGeometry())) << "the usage window";
    const QPoint offset = usage->frameGeometry().center() - window_->frameGeometry().center();
    // A few pixels are allowed for rounding when frames of odd and even sizes are centred.
    EXPECT_LE(offset.manhattanLength(), 4) << "centred on the main window";
    usage->close();

    // A design larger than the screen (a large scale on a small screen) opens at the screen's
    // size, inside it, its controls in a scroll area that reaches the last of them.
    QWidget big;
    big.resize(area.width() + 900, area.height() + 700);
    auto* last = new QPushButton(QStringLiteral("退出"), &big);
    // Placed beyond the screen's area in both directions, so it can be seen only if the scroll
    // area reaches both far ends.
    last->move(area.width() + 800, area.height() + 650);
    place_on_screen(&big);
    big.show();
    EXPECT_TRUE(area.contains(big.geometry()));
    auto* scroll = big.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(last);
    QApplication::processEvents();
    // The visible region of a widget that is scrolled out of view is empty, so a valid rectangle
    // means that at least part of the button shows.
    EXPECT_TRUE(last->visibleRegion().boundingRect().isValid()) << "the last control is reachable";
    // A fixed design does not maximise into empty space.
    EXPECT_EQ(window_->maximumSize(), window_->size());
}

class MainWindowAtTheEnd : public MainWindowTest {
protected:
    void SetUp() override {
        // Must be set before the base SetUp(), which builds the scenario from it and starts the
        // simulator.
        nothing_left_ = true;
        MainWindowTest::SetUp();
    }
};

TEST_F(MainWindowAtTheEnd, SaysNothingIsLeftAndPutsThePlayingLookAway) {
    auto& ui = window_->ui();
    log_in();
    // The first status part is waited for; once it reads so, the other two must be empty, the list
    // cleared and the playing picture hidden.
    ASSERT_TRUE(eventually([&] { return status(0) == QStringLiteral("没有可以播放的课程了"); }));
    EXPECT_EQ(status(1), QString());
    EXPECT_EQ(status(2), QString());
    EXPECT_EQ(ui.列表框1->count(), 0);
    EXPECT_FALSE(ui.图片框3->isVisible());
    EXPECT_TRUE(window_->tray()->toolTip().contains(QStringLiteral("没有可以播放的课程了")));
}

TEST_F(MainWindowTest, AnEmptyAccountOrPasswordIsSaidNotSent) {
    auto& ui = window_->ui();
    ui.帐号组合框->setEditText(QStringLiteral("demo"));
    ui.密码编辑框->clear();
    QTest::mouseClick(ui.登陆按钮, Qt::LeftButton);
    EXPECT_EQ(ui.分组框3->title(), QStringLiteral("帐号登录：请输入帐号和密码"));
    // That something does not happen cannot be waited for with a condition, so a request sent by
    // mistake gets 200 ms to arrive before the simulator's list is checked.
    QTest::qWait(200);
    EXPECT_TRUE(sim_->requests().empty()) << "nothing was sent to the portal";
}

class MainWindowAtTheTarget : public MainWindowTest {
protected:
    void SetUp() override {
        extra_hours_ = 70;  // 82 + 4.5 hours: past the 83-hour target
        MainWindowTest::SetUp();
    }
};

TEST_F(MainWindowAtTheTarget, TheEnginesQuestionIsAnsweredOnTheGuiThread) {
    // The yes is preset before the login, because the engine asks as soon as it has read the
    // hours, on its own schedule.
    Dialogs::preset_answers({true});
    log_in();
    ASSERT_TRUE(eventually([&] { return !Dialogs::shown().empty(); }));
    EXPECT_EQ(Dialogs::shown().front(), QStringLiteral("总分已经够：86.5 是否继续"));
    ContinueChoice choice = ContinueChoice::none;
    ASSERT_TRUE(eventually([&] {
        // The choice is read on the engine's thread, where it is kept. The local variable can be
        // captured by reference because the call returns after the function has run.
        engine_->run_and_wait([&](StudyEngine& e) { choice = e.continue_choice(); });
        return choice == ContinueChoice::past_target;
    }));
    EXPECT_TRUE(
        eventually([&] { return window_->ui().列表框1->count() == 3; }));  // studying goes on
}

TEST_F(MainWindowTest, MinimisesToTheTrayAndComesBackCentred) {
    window_->showMinimized();
    // What minimising does depends on the desktop, so both outcomes are tested: with a tray the
    // window hides behind its icon, without one it stays an ordinary minimised window.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        ASSERT_TRUE(
            eventually([&] { return !window_->isVisible() && window_->tray()->isVisible(); }));
        window_->restore_from_tray();
        EXPECT_TRUE(window_->isVisible());
        EXPECT_FALSE(window_->isMinimized());
        EXPECT_FALSE(window_->tray()->isVisible());
        const QRect screen = window_->screen()->availableGeometry();
        EXPECT_LE(std::abs(window_->geometry().center().x() - screen.center().x()), 2);
    } else {
        // No tray on this desktop: a normal minimised window.
        QTest::qWait(50);
        EXPECT_TRUE(window_->isVisible());
    }
}

TEST_F(MainWindowTest, MuteToggleAndOneReflectionWindow) {
    EXPECT_FALSE(window_->muted());
    QTest::mouseClick(window_->ui().声音按钮, Qt::LeftButton);
    EXPECT_TRUE(window_->muted());
    QTest::mouseClick(window_->ui().声音按钮, Qt::LeftButton);
    EXPECT_FALSE(window_->muted());

    log_in();
    // The button is disabled until the login succeeds, and a click on a disabled button is lost.
    ASSERT_TRUE(eventually([&] { return window_->ui().发表思悟按钮->isEnabled(); }));
    QTest::mouseClick(window_->ui().发表思悟按钮, Qt::LeftButton);
    QTest::mouseClick(window_->ui().发表思悟按钮, Qt::LeftButton);
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Each comparison adds 0 or 1. Counting by object name among all top-level windows would
        // also find a second window that reflection_ does not point to.
        windows += w->objectName() == QStringLiteral("发表思悟") && w->isVisible();
    }
    EXPECT_EQ(windows, 1);
}

TEST(QtTexts, AQuestionSaysYesAndNoInChinese) {
    // The translations are loaded before the box is made, so that its buttons get their Chinese
    // texts. The checks use contains() because a button's text may also carry a shortcut letter.
    ASSERT_TRUE(load_qt_translations()) << "qt6-translations-l10n is not installed";
    QMessageBox box(QMessageBox::Question, QStringLiteral("信息"), QStringLiteral("继续吗？"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("是")))
        << box.button(QMessageBox::Yes)->text().toStdString();
    EXPECT_TRUE(box.button(QMessageBox::No)->text().contains(QStringLiteral("否")))
        << box.button(QMessageBox::No)->text().toStdString();
}

// A session bus of the test's own, with the notification service mocked by python3-dbusmock,
// which logs the calls it gets.
class MockedNotifications {
public:
    // The bus must be up before the service can join it. --print-address=1 writes the address to
    // standard output, where it is read as the first line, and --nofork keeps the daemon a child
    // process that kill() can end. If no line comes within ten seconds, address stays empty and
    // the mock is not started.
    explicit MockedNotifications(const QString& log_file) {
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
        if (!bus_.waitForReadyRead(10000))
            return;
        address = QString::fromUtf8(bus_.readLine()).trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set in the mock's environment alone, so the service registers on this private bus and
        // the desktop's real notifications are left alone.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        mock_.setProcessEnvironment(env);
        mock_.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                     QStringLiteral("notification_daemon"), QStringLiteral("-l"), log_file});
    }
    // The service goes before the bus it is connected to. A test may have stopped it already;
    // killing a process that is not running does nothing.
    ~MockedNotifications() {
        stop_service();
        bus_.kill();
        bus_.waitForFinished();
    }
    void stop_service() {
        mock_.kill();
        mock_.waitForFinished();
    }
    QDBusConnection connection() const {
        // Qt keeps connections by name and returns the existing one for a known name, so repeated
        // calls share one connection. Two of these objects alive together would therefore need
        // different names.
        return QDBusConnection::connectToBus(address, QStringLiteral("mocked-notifications"));
    }
    bool ready() const {
        // A started process is not yet a registered service: Python has to load first. 200 rounds
        // of 50 ms allow it about ten seconds.
        for (int i = 0; i < 200; ++i) {
            if (connection().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.Notifications")))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    QString address;

private:
    QProcess bus_, mock_;
};

TEST(Notifications, GoToTheNotificationServiceAndElsewhereNowhereWithoutOne) {
    // Any exit code but 0 skips the test, whether the module is missing or Python itself could not
    // be started.
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0) {
        GTEST_SKIP() << "needs python3-dbusmock (scripts/setup.sh installs it)";
    }
    TempDir dir;
    const QString log_file = QString::fromStdString((dir.path / "calls.log").string());
    MockedNotifications mocked(log_file);
    ASSERT_FALSE(mocked.address.isEmpty()) << "dbus-daemon did not start";
    ASSERT_TRUE(mocked.ready()) << "the mocked service did not come up";

    Notifier notifier(freedesktop_notifications(mocked.connection()));
    auto shown = [&] {
        // The way stays not_yet until the service's answer is in, hence the wait of up to 200 × 25
        // ms = 5 seconds.
        for (int i = 0; i < 200 && notifier.last_way() == Notifier::Way::not_yet; ++i)
            QTest::qWait(25);
        return notifier.last_way();
    };
    notifier.notify(QStringLiteral("课程学习完成"), QStringLiteral("课程学习完成：第一讲"));
    EXPECT_EQ(shown(), Notifier::Way::service);
    // The mock's log shows that the call really reached the service, independently of what the
    // notifier says about itself.
    EXPECT_NE(TempDir::read_file(dir.path / "calls.log").find("Notify"), std::string::npos);

    // No service: the tray's balloon, and none while the window is not in the tray.
    mocked.stop_service();
    Notifier without(freedesktop_notifications(mocked.connection()));
    without.notify(QStringLiteral("帐号登录失败"), QStringLiteral("请检查帐号和密码"));
    for (int i = 0; i < 200 && without.last_way() == Notifier::Way::not_yet; ++i)
        QTest::qWait(25);
    EXPECT_EQ(without.last_way(), Notifier::Way::nowhere);

    // Switched off in velmora.ini: nothing is sent.
    Notifier off(freedesktop_notifications(mocked.connection()));
    off.set_enabled(false);
    off.notify(QStringLiteral("x"), QStringLiteral("y"));
    // Read at once without waiting, because a switched-off notifier has no answer to wait for.
    EXPECT_EQ(off.last_way(), Notifier::Way::switched_off);
}

TEST(Skin, BuiltInNoneAFileOfOnesOwnAndABrokenOne) {
    TempDir dir;
    QFile built_in(QStringLiteral(":/skin/velmora.qss"));
    ASSERT_TRUE(built_in.open(QIODevice::ReadOnly));
    const QString skin = QString::fromUtf8(built_in.readAll());
    dir.write("copy.qss", skin.toStdString());  // the built-in one parses
    dir.write("mine.qss", "QPushButton { color: red; }");
    dir.write("broken.qss", "QPushButton { color: red; ");
    // One row a case: the value of the setting, the style sheet expected afterwards and whether a
    // problem must be reported. A broken or missing file has to give both the built-in skin and a
    // problem.
    struct Case {
        const char* setting;
        QString style_sheet;
        bool problem;
    };
    const Case cases[] = {
        {"", skin, false},
        {"none", QString(), false},
        {"copy.qss", skin, false},
        {"mine.qss", QStringLiteral("QPushButton { color: red; }"), false},
        {"broken.qss", skin, true},
        {"missing.qss", skin, true},
    };
    for (const Case& c : cases) {
        // Cleared before each case, so that the style sheet of the previous one cannot pass for
        // this one's result.
        qApp->setStyleSheet(QString());
        std::string problem;
        apply_skin(c.setting, dir.path, problem);
        EXPECT_EQ(qApp->styleSheet(), c.style_sheet) << c.setting;
        EXPECT_EQ(!problem.empty(), c.problem) << c.setting << ": " << problem;
    }
    // The style sheet belongs to the whole application and would otherwise carry over into tests
    // that run later.
    qApp->setStyleSheet(QString());
}

}  // namespace
}  // namespace velmora::test

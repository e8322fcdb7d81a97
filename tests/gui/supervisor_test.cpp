// The supervisor window with real headless copies against the simulated portal: each row
// shows its copy's state, a stopped row leaves the others running, and closing the window
// logs every copy out.

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QTableView>
#include <QTest>
#include <QProcess>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>

#include "accounts/local_copy.h"
#include "accounts/supervisor_window.h"
#include "maker/notice_record.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/scenario.h"
#include "settings/profile_file.h"
#include "settings/saved_accounts.h"
#include "support/temp_dir.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

class Supervisor : public ::testing::Test {
protected:
    // The portal with accounts demo and second, both saved, and "wrong" saved with a
    // password the portal refuses; a study period of `period` ms.
    SupervisorWindow::Setup prepare(const std::string& period, double minutes_per_read) {
        scenario = sim::load_scenario(std::string(VELMORA_SOURCE_DIR) +
                                      "/tests/portal_sim/scenarios/demo.json");
        scenario.minutes_per_read = minutes_per_read;
        scenario.accounts.push_back({"second", "second", "second"});
        portal = std::make_unique<sim::PortalSim>(scenario);
        EXPECT_NE(portal->start(), 0);
        const auto data = dir.path / "data";
        std::filesystem::create_directories(data);
        std::ofstream(data / "velmora.ini") << "[portal]\nbuiltin_host = " << portal->host()
                                            << "\nretry_seconds = 1\n[study]\n"
                                            << "empty_list_recheck_minutes = 0.002-0.005\n";
        EXPECT_TRUE(create_notice_database(data / "notice.db", portal->host(), period));
        SavedAccounts accounts(data / gbk_to_utf8(SavedAccounts::file_name()), PasswordEncoding{});
        for (const char* name : {"demo", "wrong", "second"}) {
            const std::string password = name == std::string("wrong") ? "nope" : name;
            accounts.remember(-1, PortalSession{.password = password, .login_name = name});
        }
        // Each copy takes an instance number in a runtime folder of the test's own.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((dir.path / "runtime").string()));
        std::filesystem::create_directories(dir.path / "runtime");
        std::filesystem::permissions(dir.path / "runtime", std::filesystem::perms::owner_all);
        return {.program = QStringLiteral(VELMORA_HEADLESS),
                .data_dir = data,
                .accounts = {"demo", "wrong", "second"},
                .max_copies = 10,
                .waits = {.after_crash = {100ms}},
                .start_gap_min = 0s,  // 开始所选 starts them together
                .start_gap_max = 0s};
    }

    static bool eventually(const std::function<bool()>& condition, int seconds = 60) {
        for (int i = 0; i < seconds * 20 && !condition(); ++i) {
            QTest::qWait(50);
        }
        return condition();
    }

    size_t logouts() const {
        size_t n = 0;
        for (const auto& r : portal->requests()) {
            n += r.path() == "/portal/index!logout.action" ? 1 : 0;
        }
        return n;
    }

    TempDir dir;
    sim::Scenario scenario;
    std::unique_ptr<sim::PortalSim> portal;
};

TEST_F(Supervisor, EachRowShowsItsCopyToTheEndOrItsFailure) {
    SupervisorWindow window(prepare("20", 3));
    portal->fail_logins("second", 3);  // the portal fails this student for a while
    window.show();
    bool waited = false;
    window.model().copy(2).on_change = [&, show = window.model().copy(2).on_change] {
        show();
        waited = waited || window.model().text(2, SupervisorModel::state) ==
                               QStringLiteral("等待门户网站");
    };
    // The first row's own stop rule: the total-hours one, already reached at the login.
    SupervisorModel& model = window.model();
    ASSERT_TRUE(model.setData(model.index(0, SupervisorModel::stop_rule), QStringLiteral("total-close")));
    ASSERT_TRUE(model.setData(model.index(0, SupervisorModel::stop_hours), 15));
    EXPECT_EQ(model.text(0, SupervisorModel::state), QStringLiteral("未开始"));
    EXPECT_FALSE(model.flags(model.index(1, SupervisorModel::stop_hours)) & Qt::ItemIsEditable)
        << "the hours belong to the total-hours rules";
    EXPECT_TRUE(model.flags(model.index(0, SupervisorModel::stop_hours)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.stop_argument(0), QStringLiteral("total-close:15"));
    window.model().start_row(0);
    window.model().start_row(1);
    window.model().start_row(2);
    ASSERT_TRUE(eventually([&] {
        return !window.model().copy(0).running() && !window.model().copy(1).running() &&
               !window.model().copy(2).running();
    }));
    EXPECT_TRUE(waited) << "the third row never showed the portal failing";
    EXPECT_EQ(window.model().copy(2).status().exit_reason, QStringLiteral("nothing_left"));
    EXPECT_EQ(window.model().copy(0).status().state, CopyState::stopped_by_rule);
    EXPECT_EQ(window.model().copy(0).status().exit_reason, QStringLiteral("stop_rule"));
    EXPECT_EQ(window.model().text(0, SupervisorModel::state), QStringLiteral("达到关闭规则"));
    EXPECT_EQ(window.model().copy(2).status().state, CopyState::ended);
    // How each ended, in words, with nothing left playing.
    EXPECT_EQ(window.model().text(2, SupervisorModel::state), QStringLiteral("全部学完"));
    EXPECT_EQ(window.model().text(2, SupervisorModel::course), QString());
    // The hours the portal gave (two copies study its one course list, so not an exact sum).
    EXPECT_GE(window.model().text(2, SupervisorModel::total).toDouble(), 16.5);
    EXPECT_EQ(window.model().copy(1).status().state, CopyState::failed);
    EXPECT_EQ(window.model().copy(1).status().exit_reason, QStringLiteral("login_refused"));
    EXPECT_EQ(window.model().text(1, SupervisorModel::state), QStringLiteral("密码错误"));
    // The pane has the copies' own words; their program logs are in their files.
    for (int row = 0; row < 3; ++row) {
        const QString pane = window.model().copy(row).log().join(QLatin1Char('\n'));
        EXPECT_FALSE(pane.contains(QStringLiteral("velmora warning"))) << pane.toStdString();
        EXPECT_FALSE(pane.contains(QStringLiteral("velmora info"))) << pane.toStdString();
    }
    EXPECT_TRUE(std::filesystem::exists(window.model().copy(2).log_file().toStdString()));
    EXPECT_TRUE(window.model().copy(2).log().join(QLatin1Char('\n')).contains(QStringLiteral("结束：全部学完")));
}

TEST_F(Supervisor, AStoppedRowLeavesTheOthersAndClosingLogsEveryCopyOut) {
    auto window = std::make_unique<SupervisorWindow>(prepare("45000", 1));
    window->show();
    window->model().set_ticked(0, true);
    window->model().set_ticked(2, true);
    window->model().start_ticked();
    auto studying = [&](int row) {
        return window->model().copy(row).status().state == CopyState::studying;
    };
    auto progress = [&](int row) {
        return window->model().data(window->model().index(row, SupervisorModel::progress)).toInt();
    };
    // The course's title comes before its first progress figure.
    ASSERT_TRUE(eventually([&] { return studying(0) && studying(2) && progress(0) > 0; }));
    window->model().stop_row(0);
    ASSERT_TRUE(eventually([&] { return !window->model().copy(0).running(); }, 20));
    EXPECT_EQ(logouts(), 1u);  // the stopped copy logged out
    EXPECT_EQ(window->model().text(0, SupervisorModel::state), QStringLiteral("已停止"));
    EXPECT_TRUE(window->model().copy(2).running());
    EXPECT_TRUE(studying(2));
    // The ticks and choices are kept for the next time.
    EXPECT_TRUE(std::filesystem::exists(dir.path / "data" /
                                        gbk_to_utf8(SupervisorWindow::choices_file_name())));

    // A copy that crashes is started again, and its row says so.
    const qint64 pid = window->model().process_id(2);
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(eventually([&] {
        return window->model().copy(2).status().restarts == 1 && studying(2) &&
               window->model().process_id(2) != pid;
    }));
    EXPECT_TRUE(window->model().text(2, SupervisorModel::state).contains(
        QStringLiteral("已重启1次")));

    window->close();
    EXPECT_EQ(window->model().running_copies(), 0);
    EXPECT_EQ(logouts(), 2u);  // the killed copy could not log out; its successor did

    // The ticks come back in the next window.
    window = std::make_unique<SupervisorWindow>(SupervisorWindow::Setup{
        .program = QStringLiteral(VELMORA_HEADLESS),
        .data_dir = dir.path / "data",
        .accounts = {"demo", "wrong", "second"}});
    EXPECT_TRUE(window->model().choices(0).ticked);
    EXPECT_FALSE(window->model().choices(1).ticked);
    EXPECT_TRUE(window->model().choices(2).ticked);
}

// 开始所选 starts the ticked rows one by one, a random wait apart, each waiting row saying when
// it starts; the same seed gives the same waits.
TEST_F(Supervisor, TickedRowsStartOneByOneAtSeededGaps) {
    auto plan = [&] {
        SupervisorWindow::Setup setup = prepare("45000", 1);
        setup.start_gap_min = 30s;
        setup.start_gap_max = 120s;
        setup.seed = 7;
        SupervisorWindow window(setup);
        for (int row = 0; row < 3; ++row) {
            window.model().set_ticked(row, true);
        }
        const QDateTime before = QDateTime::currentDateTime();
        window.model().start_ticked();
        EXPECT_TRUE(window.model().copy(0).running()) << "the first starts at once";
        EXPECT_FALSE(window.model().copy(1).running());
        EXPECT_FALSE(window.model().copy(2).running());
        const auto second = window.model().planned_start(1);
        const auto third = window.model().planned_start(2);
        EXPECT_TRUE(second && third);
        if (!second || !third) {
            return std::vector<qint64>{};
        }
        EXPECT_EQ(window.model().text(2, SupervisorModel::state),
                  QStringLiteral("等待开始（%1）").arg(third->toString(QStringLiteral("HH:mm:ss"))));
        const std::vector<qint64> gaps = {before.secsTo(*second), second->secsTo(*third)};
        // Stopping them all drops the waiting rows too.
        window.model().stop_all();
        EXPECT_FALSE(window.model().planned_start(2));
        EXPECT_EQ(window.model().text(2, SupervisorModel::state), QStringLiteral("未开始"));
        return gaps;
    };
    const std::vector<qint64> first = plan();
    ASSERT_EQ(first.size(), 2u);
    for (const qint64 gap : first) {
        EXPECT_GE(gap, 29);  // whole seconds of wall time
        EXPECT_LE(gap, 120);
    }
    EXPECT_EQ(plan(), first);
}

TEST_F(Supervisor, NoMoreCopiesThanTheCapAtOnce) {
    SupervisorWindow::Setup setup = prepare("45000", 1);
    setup.max_copies = 1;
    SupervisorWindow window(setup);
    window.model().start_row(0);
    window.model().start_row(2);
    EXPECT_TRUE(window.model().copy(0).running());
    EXPECT_FALSE(window.model().copy(2).running());
    EXPECT_TRUE(window.model().text(2, SupervisorModel::message).contains(
        QStringLiteral("上限")));
}

// A copy that only records what it was asked.
class ScriptedCopy : public StudyCopy {
public:
    void start() override { running_ = true, ++starts; }
    void stop(std::chrono::milliseconds) override { running_ = false; }
    bool running() const override { return running_; }
    bool wait_ended(std::chrono::milliseconds) override { return !running_; }
    void set_choices(const QString& k, const QString& s, const QString& h) override {
        kind = k, stop_rule = s, hours = h;
    }
    const CopyStatus& status() const override { return status_; }
    const QStringList& log() const override { return log_; }
    QString log_file() const override { return {}; }
    QString kind, stop_rule, hours;
    int starts = 0;

private:
    bool running_ = false;
    CopyStatus status_;
    QStringList log_;
};

// The table is a view of the model: a choice made in its editor is the row's (and kept), the
// row's button starts and stops it, and a running row's choices cannot be edited.
TEST(SupervisorTable, EditsChoicesInPlaceAndItsButtonStartsTheRow) {
    TempDir dir;
    std::vector<ScriptedCopy*> copies;
    SupervisorWindow window({.program = QStringLiteral("unused"),
                             .data_dir = dir.path,
                             .accounts = {"demo", "second"}},
                            std::chrono::hours(8), [&](const QString&, QObject*) {
                                auto copy = std::make_unique<ScriptedCopy>();
                                copies.push_back(copy.get());
                                return copy;
                            });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView* view = window.table();
    const QModelIndex kind = window.model().index(1, SupervisorModel::kind);
    // A click selects the row, a click on a cell of the selected row opens its editor.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(kind).center());
    EXPECT_EQ(view->findChild<QComboBox*>(), nullptr) << "selecting a row changes nothing";
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // two clicks, not a double click
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(kind).center());
    QComboBox* box = nullptr;
    for (int i = 0; i < 40 && box == nullptr; ++i) {
        QTest::qWait(50);  // the editor opens once a double click is no longer possible
        box = view->findChild<QComboBox*>();
    }
    ASSERT_NE(box, nullptr);
    box->setCurrentIndex(box->findData(QStringLiteral("elective")));
    emit box->activated(box->currentIndex());
    EXPECT_EQ(window.model().choices(1).kind, "elective");
    EXPECT_EQ(window.model().text(1, SupervisorModel::kind), QStringLiteral("选修课"));

    const QModelIndex button = window.model().index(1, SupervisorModel::action);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(button).center());
    ASSERT_EQ(copies[1]->starts, 1);
    EXPECT_EQ(copies[1]->kind, QStringLiteral("elective"));
    EXPECT_EQ(window.model().text(1, SupervisorModel::action), QStringLiteral("停止"));
    if (const QByteArray folder = qgetenv("VELMORA_SCREENSHOTS"); !folder.isEmpty()) {
        window.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/supervisor.png"));
    }
    EXPECT_FALSE(window.model().flags(kind) & Qt::ItemIsEditable);
    EXPECT_FALSE(window.model().setData(kind, QStringLiteral("required")));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(button).center());
    EXPECT_FALSE(copies[1]->running());

    // Kept in the choices file for the next window.
    SupervisorModel again({.program = QStringLiteral("unused"), .data_dir = dir.path,
                           .accounts = {"demo", "second"}},
                          [](const QString&, QObject*) { return std::make_unique<ScriptedCopy>(); });
    EXPECT_EQ(again.choices(1).kind, "elective");
    EXPECT_EQ(again.choices(0).kind, "required");
}

// Choices kept under another spelling of a row's account (full-width digits, the check
// letter of an ID number in lower case) are the row's, and are saved back there, not in a
// second section.
TEST(SupervisorTable, ChoicesKeptUnderAnotherSpellingOfTheAccountAreTheRows) {
    TempDir dir;
    const auto file = dir.path / gbk_to_utf8(SupervisorWindow::choices_file_name());
    std::ofstream(file, std::ios::binary)
        << utf8_to_gbk("[１１０１０５１９４９１２３１００２ｘ]\r\n课程=elective\r\n");
    const auto model = [&] {
        return std::make_unique<SupervisorModel>(
            SupervisorModel::Setup{.program = QStringLiteral("unused"),
                                   .data_dir = dir.path,
                                   .accounts = {"11010519491231002X"}},
            [](const QString&, QObject*) { return std::make_unique<ScriptedCopy>(); });
    };
    auto first = model();
    EXPECT_EQ(first->choices(0).kind, "elective");
    first->set_ticked(0, true);
    auto again = model();
    EXPECT_TRUE(again->choices(0).ticked);
    EXPECT_EQ(again->choices(0).kind, "elective");
    EXPECT_EQ(ProfileFile::load(file).section_names().size(), 1u);
}

TEST(LocalCopyEnd, ACopyThatEndsBeforeItsStreamSaysWhyIsShownFailedNotStarting) {
    TempDir dir;
    const auto script = dir.path / "copy.sh";
    std::ofstream(script) << "#!/bin/sh\necho 'velmora: bad settings' >&2\nexit 2\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    LocalCopy runner({.program = QString::fromStdString(script.string()),
                       .data_dir = QStringLiteral("/nowhere"),
                       .account = QStringLiteral("demo"),
                       .kind = QStringLiteral("required"),
                       .stop = QStringLiteral("none")});
    runner.start();
    ASSERT_TRUE(runner.wait_ended(10s));
    EXPECT_EQ(runner.status().state, CopyState::failed);
    EXPECT_EQ(runner.status().exit_code, 2);
    EXPECT_TRUE(runner.log().join(QLatin1Char('\n')).contains(QStringLiteral("bad settings")));
}

TEST(LocalCopyEnd, ACopyThatGaveUpIsStartedAgainLater) {
    // The portal unusable for the copy's give-up time: 4, then a later start that goes on.
    TempDir dir;
    const auto script = dir.path / "copy.sh";
    std::ofstream(script) << "#!/bin/sh\necho run >> '" << (dir.path / "runs").string()
                          << "'\n[ $(wc -l < '" << (dir.path / "runs").string()
                          << "') -ge 2 ] && exit 0\n"
                             "echo '{\"schema\": 1, \"state\": \"failed\", \"course\": null, "
                             "\"hours\": {}, \"message\": \"\", \"exit\": {\"code\": 4, "
                             "\"reason\": \"portal_unreachable\"}}'\nexit 4\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    LocalCopy runner({.program = QString::fromStdString(script.string()),
                       .data_dir = QStringLiteral("/nowhere"),
                       .account = QStringLiteral("demo"),
                       .kind = QStringLiteral("required"),
                       .stop = QStringLiteral("none"),
                       .waits = {.after_outage = 200ms}});
    // The states as they come: a short wait may pass between two looks.
    std::vector<CopyState> states;
    QStringList reasons;
    int restarts = 0;
    runner.on_change = [&] {
        states.push_back(runner.status().state);
        reasons << runner.status().exit_reason;
        restarts = std::max(restarts, runner.status().restarts);
    };
    runner.start();
    for (int i = 0; i < 200 && std::ranges::count(states, CopyState::restarting) == 0; ++i) {
        QTest::qWait(50);
    }
    EXPECT_TRUE(reasons.contains(QStringLiteral("portal_unreachable")));
    EXPECT_EQ(restarts, 0) << "not a crash";
    for (int i = 0; i < 200 && runner.status().state != CopyState::ended; ++i) {
        QTest::qWait(50);
    }
    EXPECT_EQ(runner.status().state, CopyState::ended);
    std::ifstream runs(dir.path / "runs");
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(runs), {}, '\n'), 2);
}

// However the supervisor dies, its copies end politely: their input's end (every system), or
// the parent-death signal as the last resort (Linux).
TEST(LocalCopyEnd, ACopyEndsPolitelyWhenItsSupervisorDies) {
    for (const bool by_input : {true, false}) {
        SCOPED_TRACE(by_input ? "its input ends" : "the parent-death signal");
        TempDir dir;
        const auto script = dir.path / "copy.sh";
        const auto ended = dir.path / "ended";
        const std::string started = "touch '" + (dir.path / "started").string() + "'\n";
        const std::string end = "echo logged out > '" + ended.string() + "'";
        if (by_input) {
            // Deaf to SIGTERM: only the end of its input can stop it.
            std::ofstream(script) << "#!/bin/sh\ntrap '' TERM\n" << started << "cat >/dev/null\n"
                                  << end << "\nexit 130\n";
        } else {
            // Never reads its input.
            std::ofstream(script) << "#!/bin/sh\ntrap '" << end << "; exit 130' TERM\n" << started
                                  << "while :; do sleep 0.1; done\n";
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        QProcess parent;
        parent.start(QStringLiteral(VELMORA_COPY_PARENT), {QString::fromStdString(script.string())});
        ASSERT_TRUE(parent.waitForStarted(10000));
        for (int i = 0; i < 200 && !std::filesystem::exists(dir.path / "started"); ++i) {
            QTest::qWait(50);
        }
        ASSERT_TRUE(std::filesystem::exists(dir.path / "started"));
        ::kill(static_cast<pid_t>(parent.processId()), SIGKILL);  // no chance to stop its copy
        parent.waitForFinished(10000);
        for (int i = 0; i < 200 && !std::filesystem::exists(ended); ++i) {
            QTest::qWait(50);
        }
        EXPECT_TRUE(std::filesystem::exists(ended)) << "the copy was left running";
    }
}

// A real copy, studying, whose supervisor is killed outright: the copy logs out at the portal
// and ends by itself, not killed on the way (by its parent-death signal, which may come after
// its input's end has begun the logout).
TEST_F(Supervisor, TheCopyOfAKilledSupervisorLogsOutAndEnds) {
    const SupervisorWindow::Setup setup = prepare("45000", 1);
    // The orphaned copy comes to this process, which can then read how it ended.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct NoLongerReaper {
        ~NoLongerReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } reaper_ends;  // the tests after this one in the process get no orphans
    QProcess parent;
    parent.start(QStringLiteral(VELMORA_COPY_PARENT),
                 {setup.program, QString::fromStdString(setup.data_dir.string())});
    ASSERT_TRUE(parent.waitForStarted(10000));
    pid_t copy = 0;
    ASSERT_TRUE(eventually([&] {
        while (parent.canReadLine()) {
            const QList<QByteArray> words = parent.readLine().trimmed().split(' ');
            if (words.size() == 2 && words[1] == "studying") {
                copy = static_cast<pid_t>(words[0].toLongLong());
            }
        }
        return copy > 0;
    }));
    EXPECT_EQ(logouts(), 0u);
    ::kill(static_cast<pid_t>(parent.processId()), SIGKILL);
    ASSERT_TRUE(parent.waitForFinished(10000));
    // Ended: gone, or a zombie waiting for this process (its reaper now).
    const auto ended = [copy] {
        std::ifstream stat("/proc/" + std::to_string(copy) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) {
            return true;
        }
        const size_t name_end = line.rfind(')');
        return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'Z';
    };
    ASSERT_TRUE(eventually(ended)) << "the copy went on without its supervisor";
    int status = 0;
    const pid_t reaped = ::waitpid(copy, &status, WNOHANG);
    if (reaped == copy) {
        EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 130);
    } else {
        std::cerr << "the copy's end is not readable here (" << std::strerror(errno) << ")\n";
    }
    EXPECT_EQ(logouts(), 1u) << "logged out first";
}

}  // namespace
}  // namespace velmora::test

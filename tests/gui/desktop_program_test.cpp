// The desktop program in this process, on real windows: it ends only when asked to, never
// hangs on the way out, and its windows never outlive or crash it.

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/desktop_program.h"
#include "gui/dialogs.h"
#include "maker/notice_record.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/scenario.h"
#include "settings/saved_accounts.h"
#include "support/temp_dir.h"
#include "ui_launcher.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;

// Steps done in order, each once its condition holds, while the program's event loop runs.
struct Step {
    // Polled about every 20 ms on the program's thread, so it must return quickly and cope with
    // windows that do not exist yet.
    std::function<bool()> ready;
    std::function<void()> act;
};

// Gives each test a temporary folder, a simulated portal and a way to script the program. A test
// adjusts scenario, calls make_program, builds its steps and hands both to run. A test that loops
// resets the program and stops the portal before the next make_program, which replaces the portal
// object.
class DesktopProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenario = sim::load_scenario(std::string(VELMORA_SOURCE_DIR) +
                                      "/tests/portal_sim/scenarios/demo.json");
        scenario.minutes_per_read = 0;
        ::setenv("XDG_RUNTIME_DIR", (dir.path / "runtime").c_str(), 1);
        std::filesystem::create_directories(dir.path / "runtime");
        // A runtime directory has to be private to its owner, so group and others get no access.
        std::filesystem::permissions(dir.path / "runtime", std::filesystem::perms::owner_all);
        Dialogs::preset_answers({});
    }
    void TearDown() override {
        Dialogs::preset_answers({});
        // This flag belongs to the whole process, so a change made during one test would otherwise
        // carry over into the next.
        QApplication::setQuitOnLastWindowClosed(true);
        // Null when a test never reached make_program.
        if (portal)
            portal->stop();
    }

    // The portal, the data folder (a study period of `period` ms, the account "demo"
    // saved) and the program on them.
    std::unique_ptr<DesktopProgram> make_program(const std::string& period = "60000") {
        // The portal is built from scenario here, so tests edit scenario before calling
        // make_program.
        portal = std::make_unique<sim::PortalSim>(scenario);
        EXPECT_NE(portal->start(), 0);
        // The first program of a test gets data1, the second data2, so accounts and notices saved
        // by one pass of a loop are not found by the next.
        data = dir.path / ("data" + std::to_string(++programs));  // a fresh one each time
        std::filesystem::create_directories(data);
        // The stream is a temporary that closes at the end of this statement, so the settings are
        // fully on disk before load_app_settings reads them below.
        std::ofstream(data / "velmora.ini")
            << "[portal]\nbuiltin_host = " << portal->host()
            << "\n[announcement]\naddress = http://" << portal->host()
            << "/velmora/notice.html\n[notice]\ndownload_address = http://" << portal->host()
            << "/velmora/download.html\n[study]\nempty_list_recheck_minutes = 0.002-0.005\n";
        EXPECT_TRUE(create_notice_database(data / "notice.db", portal->host(), period));
        SavedAccounts accounts(data / gbk_to_utf8(SavedAccounts::file_name()), PasswordEncoding{});
        // The saved "demo" entry is what the tests pick with index 0 in log_in.
        accounts.load();
        if (accounts.entries().empty())
            accounts.remember(-1, PortalSession{.password = "demo", .login_name = "demo"});
        return std::make_unique<DesktopProgram>(data, load_app_settings(data));
    }

    // Runs the program with the steps; a watchdog ends a run that goes on too long with 99.
    int run(DesktopProgram& program, std::vector<Step> steps, std::chrono::seconds limit = 60s) {
        size_t next = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Steps whose conditions already hold run back to back in one tick, with no events
            // handled between them. An act that relies on events being processed must be followed
            // by a step whose condition waits for the effect.
            while (next < steps.size() && steps[next].ready()) {
                // The index moves on before the act runs, so no step is ever run twice.
                steps[next++].act();
            }
        });
        poll.start(20);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // 99 stands apart from 0, the program's own end, and from 42, which tests use to stop it
        // themselves. The timer needs a running event loop: it cannot interrupt a call that blocks
        // this thread.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(limit);
        const int code = program.run();
        // Lets a test tell a run that finished its steps from one that ended early.
        done_steps = next;
        return code;
    }

    bool requested(const std::string& path) const {
        for (const auto& r : portal->requests()) {
            if (r.path() == path)
                return true;
        }
        return false;
    }
    // Each comparison adds 0 or 1, so repeated requests for one path are all counted.
    size_t count(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : portal->requests())
            n += r.path() == path;
        return n;
    }

    // Launcher ready, its start button with required courses, log in with the saved account,
    // a course plays.
    std::vector<Step> to_a_playing_course(DesktopProgram& program) {
        // The steps keep references to the program and the fixture, so both must outlive the run.
        // The last act is empty: it only holds back steps appended later until the portal has seen
        // the study start.
        return {
            {[&] { return program.ready(); },
             [&program] {
                 program.launcher()->ui().单选框1->setChecked(true);
                 program.launcher()->start_clicked();
             }},
            {[&] { return program.main_window() != nullptr; },
             [&] { program.log_in("demo", "demo", 0); }},
            {[&] { return requested("/portal/study!start.action"); }, [] {}},
        };
    }

    // Declared first and so destroyed last: the folder is still there while the portal is
    // destroyed.
    TempDir dir;
    std::filesystem::path data;
    sim::Scenario scenario;
    std::unique_ptr<sim::PortalSim> portal;
    size_t done_steps = 0;
    int programs = 0;
};

// Covers four cases, each window with the main window shown and hidden. Had closing the window
// ended the program, run would not return 42 and the last step would be left undone.
TEST_F(DesktopProgramTest, ClosingAnotherWindowNeverEndsTheProgram) {
    for (const bool reflection : {true, false}) {
        for (const bool in_tray : {false, true}) {
            const std::string which = std::string(reflection ? "reflection" : "download") +
                                      (in_tray ? ", main window in the tray" : ", main shown");
            auto program = make_program();
            QWidget* other = nullptr;
            auto steps = to_a_playing_course(*program);
            steps.push_back({[] { return true; },
                             [&] {
                                 if (reflection) {
                                     program->open_reflection_window();
                                     other = program->browsers()->reflection_window();
                                 } else {
                                     program->open_download_window();
                                     other = program->download_window();
                                 }
                             }});
            steps.push_back({[&] { return other && other->isVisible(); },
                             [&] {
                                 // With the main window hidden, the other one may be the last
                                 // visible window, the case in which Qt would by default quit the
                                 // application.
                                 if (in_tray)
                                     program->main_window()->hide();
                                 // The window may delete itself on closing, so no later step
                                 // touches this pointer.
                                 other->close();
                             }});
            QElapsedTimer since;
            steps.push_back({[] { return true; }, [&] { since.start(); }});
            // Long enough for a quit to have run its course.
            steps.push_back(
                {[&] { return since.elapsed() > 500; }, [] { QCoreApplication::exit(42); }});
            EXPECT_EQ(run(*program, steps), 42) << which;
            EXPECT_EQ(done_steps, steps.size()) << which;
            // The program goes before its portal stops, and the next pass builds both anew.
            program.reset();
            portal->stop();
        }
    }
}

// The two passes put the quit on either side of the question: with its box already open, and right
// after the login before any box is up.
TEST_F(DesktopProgramTest, QuittingFromTheTrayWithAQuestionComingEndsAtOnce) {
    // Five hours today with the daily rule on: the first pass asks whether to go on.
    scenario.completed = {{sim::today_date(), "x", "5"}};
    // The box_shown pass looks for a modal widget, so the question has to appear as a real box.
    Dialogs::show_boxes();
    for (const bool box_shown : {true, false}) {
        auto program = make_program();
        QElapsedTimer since;
        auto quit_from_tray = [&] {
            since.start();
            // The menu entry is found by its text. If none matched, nothing would be triggered and
            // the watchdog would end the run with 99.
            for (QAction* action : program->main_window()->tray()->contextMenu()->actions()) {
                if (action->text() == QStringLiteral("退出"))
                    action->trigger();
            }
        };
        std::vector<Step> steps = {
            {[&] { return program->ready(); },
             [&] {
                 program->start(
                     {.stop_mode = StopMode::daily_hours, .course_kind = CourseKind::required});
             }},
            {[&] { return program->main_window() != nullptr; },
             [&] {
                 program->log_in("demo", "demo", 0);
                 if (!box_shown)
                     quit_from_tray();  // the question comes while the program ends
             }},
        };
        if (box_shown)
            steps.push_back(
                {[] { return QApplication::activeModalWidget() != nullptr; }, quit_from_tray});
        EXPECT_EQ(run(*program, steps, 30s), 0) << box_shown;
        EXPECT_LT(since.elapsed(), 5000) << box_shown;
        program.reset();
        portal->stop();
    }
    Dialogs::preset_answers({});
}

TEST_F(DesktopProgramTest, EndingWithAStalledPortalTakesAboutASecond) {
    auto program = make_program("100");  // a progress read every 100 ms
    QElapsedTimer since;
    auto steps = to_a_playing_course(*program);
    steps.push_back({[] { return true; },
                     [&] {
                         // The stall is far longer than the 4000 ms allowed below, so waiting out
                         // even one stalled request would fail the test.
                         portal->set_stall(30s);
                         since.start();
                     }});
    // By now a progress read is waiting on the stalled portal.
    steps.push_back({[&] { return since.elapsed() > 400; },
                     [&] {
                         // Restarted so that the 400 ms spent waiting for a stalled read does not
                         // count towards the ending time.
                         since.restart();
                         program->end(0);
                     }});
    EXPECT_EQ(run(*program, steps), 0);
    EXPECT_LT(since.elapsed(), 4000) << "a stalled request or the logout held the program";
}

TEST_F(DesktopProgramTest, ASecondLoginClickWhileOneRunsIsIgnored) {
    auto program = make_program();
    std::vector<Step> steps = {
        {[&] { return program->ready(); },
         [&] { program->start({.course_kind = CourseKind::required}); }},
        {[&] { return program->main_window() != nullptr; },
         [&] {
             // Both calls are made in one act, so the event loop does not turn between them.
             program->log_in("demo", "demo", 0);
             program->log_in("other", "x", -1);
         }},
        {[&] { return requested("/portal/study!start.action"); },
         [] { QCoreApplication::exit(42); }},
    };
    EXPECT_EQ(run(*program, steps), 42);
    program.reset();
    // A second login that got through would show up here as a second post.
    EXPECT_EQ(count("/student/j_security_check"), 1u);
    SavedAccounts saved(data / gbk_to_utf8(SavedAccounts::file_name()), PasswordEncoding{});
    saved.load();
    EXPECT_EQ(saved.entries().size(), 1u) << "the first login remembered its own pick";
}

}  // namespace
}  // namespace velmora::test

// The supervisor window with real headless copies against the simulated portal: each row
// shows its copy's state, a stopped row leaves the others running, and closing the window
// logs every copy out.

#include <gtest/gtest.h>
#include <QComboBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QProcess>

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <functional>

#include "accounts/local_copy.h"
#include "accounts/supervisor_window.h"
#include "maker/notice_record.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/scenario.h"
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
    window.copy(2).on_change = [&, show = window.copy(2).on_change] {
        show();
        waited = waited || window.table()->item(2, SupervisorWindow::state)->text() ==
                               QStringLiteral("等待门户网站");
    };
    // The first row's own stop rule: the total-hours one, already reached at the login.
    auto* rule = static_cast<QComboBox*>(window.table()->cellWidget(0, SupervisorWindow::stop_rule));
    rule->setCurrentIndex(rule->findData(QStringLiteral("total-close")));
    static_cast<QSpinBox*>(window.table()->cellWidget(0, SupervisorWindow::stop_hours))->setValue(15);
    EXPECT_EQ(window.table()->item(0, SupervisorWindow::state)->text(), QStringLiteral("未开始"));
    EXPECT_FALSE(window.table()->cellWidget(1, SupervisorWindow::stop_hours)->isEnabled())
        << "the hours belong to the total-hours rules";
    EXPECT_TRUE(window.table()->cellWidget(0, SupervisorWindow::stop_hours)->isEnabled());
    window.start_row(0);
    window.start_row(1);
    window.start_row(2);
    ASSERT_TRUE(eventually([&] {
        return !window.copy(0).running() && !window.copy(1).running() &&
               !window.copy(2).running();
    }));
    EXPECT_TRUE(waited) << "the third row never showed the portal failing";
    EXPECT_EQ(window.copy(2).status().exit_reason, QStringLiteral("nothing_left"));
    EXPECT_EQ(window.copy(0).status().state, QStringLiteral("stopped_by_rule"));
    EXPECT_EQ(window.copy(0).status().exit_reason, QStringLiteral("stop_rule"));
    EXPECT_EQ(window.table()->item(0, SupervisorWindow::state)->text(), QStringLiteral("达到关闭规则"));
    EXPECT_EQ(window.copy(2).status().state, QStringLiteral("ended"));
    // How each ended, in words, with nothing left playing.
    EXPECT_EQ(window.table()->item(2, SupervisorWindow::state)->text(), QStringLiteral("全部学完"));
    EXPECT_EQ(window.table()->item(2, SupervisorWindow::course)->text(), QString());
    // The hours the portal gave (two copies study its one course list, so not an exact sum).
    EXPECT_GE(window.table()->item(2, SupervisorWindow::total)->text().toDouble(), 16.5);
    EXPECT_EQ(window.copy(1).status().state, QStringLiteral("failed"));
    EXPECT_EQ(window.copy(1).status().exit_reason, QStringLiteral("login_refused"));
    EXPECT_EQ(window.table()->item(1, SupervisorWindow::state)->text(), QStringLiteral("密码错误"));
    // The pane has the copies' own words; their program logs are in their files.
    for (int row = 0; row < 3; ++row) {
        const QString pane = window.copy(row).log().join(QLatin1Char('\n'));
        EXPECT_FALSE(pane.contains(QStringLiteral("velmora warning"))) << pane.toStdString();
        EXPECT_FALSE(pane.contains(QStringLiteral("velmora info"))) << pane.toStdString();
    }
    EXPECT_TRUE(std::filesystem::exists(window.copy(2).log_file().toStdString()));
    EXPECT_TRUE(window.copy(2).log().join(QLatin1Char('\n')).contains(QStringLiteral("结束：全部学完")));
}

TEST_F(Supervisor, AStoppedRowLeavesTheOthersAndClosingLogsEveryCopyOut) {
    auto window = std::make_unique<SupervisorWindow>(prepare("45000", 1));
    window->show();
    window->table()->item(0, SupervisorWindow::tick)->setCheckState(Qt::Checked);
    window->table()->item(2, SupervisorWindow::tick)->setCheckState(Qt::Checked);
    window->start_ticked();
    auto studying = [&](int row) {
        return window->copy(row).status().state == QStringLiteral("studying");
    };
    auto progress = [&](int row) {
        return static_cast<QProgressBar*>(
                   window->table()->cellWidget(row, SupervisorWindow::progress))
            ->value();
    };
    // The course's title comes before its first progress figure.
    ASSERT_TRUE(eventually([&] { return studying(0) && studying(2) && progress(0) > 0; }));
    window->stop_row(0);
    ASSERT_TRUE(eventually([&] { return !window->copy(0).running(); }, 20));
    EXPECT_EQ(logouts(), 1u);  // the stopped copy logged out
    EXPECT_EQ(window->table()->item(0, SupervisorWindow::state)->text(), QStringLiteral("已停止"));
    EXPECT_TRUE(window->copy(2).running());
    EXPECT_TRUE(studying(2));
    // The ticks and choices are kept for the next time.
    EXPECT_TRUE(std::filesystem::exists(dir.path / "data" /
                                        gbk_to_utf8(SupervisorWindow::choices_file_name())));

    // A copy that crashes is started again, and its row says so.
    const qint64 pid = window->process_id(2);
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(eventually([&] {
        return window->copy(2).status().restarts == 1 && studying(2) &&
               window->process_id(2) != pid;
    }));
    EXPECT_TRUE(window->table()->item(2, SupervisorWindow::state)->text().contains(
        QStringLiteral("已重启1次")));

    window->close();
    EXPECT_EQ(window->running_copies(), 0);
    EXPECT_EQ(logouts(), 2u);  // the killed copy could not log out; its successor did

    // The ticks come back in the next window.
    window = std::make_unique<SupervisorWindow>(SupervisorWindow::Setup{
        .program = QStringLiteral(VELMORA_HEADLESS),
        .data_dir = dir.path / "data",
        .accounts = {"demo", "wrong", "second"}});
    EXPECT_EQ(window->table()->item(0, SupervisorWindow::tick)->checkState(), Qt::Checked);
    EXPECT_EQ(window->table()->item(1, SupervisorWindow::tick)->checkState(), Qt::Unchecked);
    EXPECT_EQ(window->table()->item(2, SupervisorWindow::tick)->checkState(), Qt::Checked);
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
            window.table()->item(row, SupervisorWindow::tick)->setCheckState(Qt::Checked);
        }
        const QDateTime before = QDateTime::currentDateTime();
        window.start_ticked();
        EXPECT_TRUE(window.copy(0).running()) << "the first starts at once";
        EXPECT_FALSE(window.copy(1).running());
        EXPECT_FALSE(window.copy(2).running());
        const auto second = window.planned_start(1);
        const auto third = window.planned_start(2);
        EXPECT_TRUE(second && third);
        if (!second || !third) {
            return std::vector<qint64>{};
        }
        EXPECT_EQ(window.table()->item(2, SupervisorWindow::state)->text(),
                  QStringLiteral("等待开始（%1）").arg(third->toString(QStringLiteral("HH:mm:ss"))));
        const std::vector<qint64> gaps = {before.secsTo(*second), second->secsTo(*third)};
        // Stopping them all drops the waiting rows too.
        window.stop_all();
        EXPECT_FALSE(window.planned_start(2));
        EXPECT_EQ(window.table()->item(2, SupervisorWindow::state)->text(), QStringLiteral("未开始"));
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
    window.start_row(0);
    window.start_row(2);
    EXPECT_TRUE(window.copy(0).running());
    EXPECT_FALSE(window.copy(2).running());
    EXPECT_TRUE(window.table()->item(2, SupervisorWindow::message)->text().contains(
        QStringLiteral("上限")));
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
    EXPECT_EQ(runner.status().state, QStringLiteral("failed"));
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
    QStringList states, reasons;
    int restarts = 0;
    runner.on_change = [&] {
        states << runner.status().state;
        reasons << runner.status().exit_reason;
        restarts = std::max(restarts, runner.status().restarts);
    };
    runner.start();
    for (int i = 0; i < 200 && !states.contains(QStringLiteral("restarting")); ++i) {
        QTest::qWait(50);
    }
    EXPECT_TRUE(reasons.contains(QStringLiteral("portal_unreachable")));
    EXPECT_EQ(restarts, 0) << "not a crash";
    for (int i = 0; i < 200 && runner.status().state != QStringLiteral("ended"); ++i) {
        QTest::qWait(50);
    }
    EXPECT_EQ(runner.status().state, QStringLiteral("ended"));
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

}  // namespace
}  // namespace velmora::test

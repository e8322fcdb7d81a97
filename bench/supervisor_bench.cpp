// The supervisor window with N accounts studying, each in its headless copy, against the
// simulated portal with the real 45 s study period: the memory of the window and of the
// copies together, and the CPU they use between ticks. Run under a display (bench/README.md).
// Usage: velmora_supervisor_bench [accounts] [idle-seconds]

#include <unistd.h>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "accounts/supervisor_window.h"
#include "maker/notice_record.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/scenario.h"
#include "settings/saved_accounts.h"
#include "web/text_codec.h"

namespace {

// Prepares a temporary data directory whose settings and notice database name the simulated
// portal, then ticks all rows of a supervisor window and starts the copies. When all are studying,
// or the time limit is reached, the files under /proc give the memory and CPU figures of this
// process and of the copies. CPU use is the difference between two tick readings around an idle
// event loop. The portal runs in this process too, so its work is part of the window's figures.
long field_kib(const std::string& file, const std::string& name) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // The colon keeps Pss from matching Pss_Anon and similar names. From "Pss:   5120 kB" stol
        // skips the blanks, stops at the unit and gives 5120.
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    }
    // Also the result when the file cannot be opened, so a copy that has ended adds nothing to a
    // sum.
    return 0;
}

// User and system time of a process together, in clock ticks.
long cpu_ticks(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The program's name stands in parentheses and may itself hold blanks or parentheses, so
    // fields are counted from the last closing one.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Two characters on, past the parenthesis and the blank, comes field 3 of the stat line, which
    // is why the count starts at 3.
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14)
            utime = std::stol(f);
        if (i == 15) {
            stime = std::stol(f);
            break;
        }
    }
    return utime + stime;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora;
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 10;
    const int idle = argc > 2 ? std::atoi(argv[2]) : 30;

    char pattern[] = "/tmp/velmora-bench-XXXXXX";
    const std::filesystem::path dir = ::mkdtemp(pattern);
    sim::Scenario scenario = sim::load_scenario(std::string(VELMORA_SOURCE_DIR) +
                                                "/tests/portal_sim/scenarios/demo.json");
    scenario.minutes_per_read = 0;  // every copy keeps playing its first course
    SupervisorWindow::Setup setup;
    const auto data = dir / "data";
    std::filesystem::create_directories(data);
    std::filesystem::create_directories(dir / "runtime");
    std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString((dir / "runtime").string()));
    SavedAccounts accounts(data / gbk_to_utf8(SavedAccounts::file_name()), PasswordEncoding{});
    // One string serves as login name and password, in the scenario and in the saved accounts
    // alike, so the two sides agree.
    for (int i = 0; i < n; ++i) {
        const std::string name = "copy" + std::to_string(i);
        scenario.accounts.push_back({name, name, name});
        accounts.remember(-1, PortalSession{.password = name, .login_name = name});
        setup.accounts.push_back(name);
    }
    // Constructed after the loop, when the scenario holds all the accounts, and started before its
    // host is written into the two files below.
    sim::PortalSim portal(scenario);
    portal.start();
    // The temporary stream closes at the end of the statement, so the settings are on disk before
    // a copy starts.
    std::ofstream(data / "velmora.ini") << "[portal]\nbuiltin_host = " << portal.host() << "\n";
    create_notice_database(data / "notice.db", portal.host(), "45000");
    setup.program = QStringLiteral(VELMORA_HEADLESS);
    setup.data_dir = data;
    // As many as there are rows, since the loop below waits for all n to study at the same time.
    setup.max_copies = n;
    // Every ticked row at once: what is measured is the host, not the gap between logins.
    setup.start_gap_min = std::chrono::seconds(0);
    setup.start_gap_max = std::chrono::seconds(0);
    {
        SupervisorWindow window(setup);
        window.show();
        for (int row = 0; row < n; ++row) {
            window.model().set_ticked(row, true);
        }
        const auto started = std::chrono::steady_clock::now();
        const long own_at_start = cpu_ticks(::getpid());
        window.model().start_ticked();
        int studying = 0;
        // At most half an hour for all to study.
        for (int i = 0; i < 36000 && studying < n; ++i) {
            QTest::qWait(50);
            // Counted afresh in each round, so a copy that has left the studying state drops out
            // again.
            studying = 0;
            for (int row = 0; row < n; ++row) {
                studying += window.model().copy(row).status().state == CopyState::studying;
            }
        }
        const double start_seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const long own_start_ticks = cpu_ticks(::getpid()) - own_at_start;
        QTest::qWait(2000);
        // VmHWM counts shared pages in full for each process, while Pss divides them among the
        // processes that map them. 30 MiB resident in ten copies and nowhere else adds 300 MiB to
        // the first sum and 30 MiB to the second.
        long children_hwm = 0, children_pss = 0, before = 0;
        for (int row = 0; row < n; ++row) {
            const long pid = window.model().process_id(row);
            children_hwm += field_kib("/proc/" + std::to_string(pid) + "/status", "VmHWM");
            children_pss += field_kib("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss");
            before += cpu_ticks(pid);
        }
        const long own_hwm = field_kib("/proc/self/status", "VmHWM");
        const long own_pss = field_kib("/proc/self/smaps_rollup", "Pss");
        // Read last, so that going through the copies' files is not charged to the idle period.
        const long own_before = cpu_ticks(::getpid());
        {
            // An event loop that sleeps between events, as the program's own does (QTest's
            // wait polls).
            QEventLoop loop;
            QTimer::singleShot(idle * 1000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        long after = 0;
        for (int row = 0; row < n; ++row) {
            after += cpu_ticks(window.model().process_id(row));
        }
        const long own_after = cpu_ticks(::getpid());
        std::printf("%d accounts, %d studying after %.1f s (window CPU on the way: %ld clock ticks)\n",
                    n, studying, start_seconds, own_start_ticks);
        std::printf("supervisor window: peak RSS %ld MiB, PSS %ld MiB\n", own_hwm / 1024,
                    own_pss / 1024);
        std::printf("copies: sum of peak RSS %ld MiB, sum of PSS %ld MiB\n", children_hwm / 1024,
                    children_pss / 1024);
        // At the usual 100 ticks a second, 60 ticks over 30 s are 0.6 s of CPU time, 2 percent of
        // one core.
        std::printf("CPU over %d s between ticks: copies %ld clock ticks, window %ld\n", idle,
                    after - before, own_after - own_before);
        // Called while the portal is still running, so the copies do not lose it as they stop.
        window.model().stop_all_and_wait(std::chrono::seconds(20));
    }
    portal.stop();
    std::error_code ignored;
    // With an error code the call does not throw when something cannot be removed, and the program
    // still returns 0.
    std::filesystem::remove_all(dir, ignored);
    return 0;
}

// The Windows desktop under Wine, on an Xvfb of the test's own with a window manager, against
// the simulated portal in this process: velmora_desktop_tests.exe drives the windows (the
// launcher, the main window studying a course to its end, the supervisor with a copy, a copy
// whose supervisor is ended the hard way) and saves their screenshots; this side prepares the
// data folder and reads what the portal was sent. VELMORA_TEST_WINDOWS_DESKTOP names the
// folder of velmora_desktop_tests.exe (with velmora.exe's files and velmora_copy_parent.exe),
// VELMORA_TEST_WINE wine64, VELMORA_TEST_SHOTS where the screenshots go.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "maker/notice_record.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/scenario.h"
#include "settings/saved_accounts.h"
#include "support/private_display.h"
#include "support/temp_dir.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

std::string setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The folder as Windows programs under Wine see it (Z: is the root).
std::string windows_path(const std::filesystem::path& path) {
    std::string text = "Z:" + std::filesystem::absolute(path).string();
    for (char& c : text) {
        c = c == '/' ? '\\' : c;
    }
    return text;
}

// Runs a command to its end; its exit code. Its output goes into `output` when given, else
// nowhere: a program that leaves a process behind holding the pipe (wineserver, Wine's own
// services) must not get one, or reading it would wait for that process's end.
int run(const std::vector<std::string>& command, std::string* output = nullptr) {
    int pipe_fds[2] = {-1, -1};
    if (output != nullptr && ::pipe(pipe_fds) != 0) {
        return -1;
    }
    std::vector<char*> argv;
    for (const auto& a : command) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        ::close(pipe_fds[1]);
        if (started == 0) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
                output->append(buffer, static_cast<size_t>(n));
            }
        }
        ::close(pipe_fds[0]);
    }
    if (started != 0) {
        return -1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(DesktopUnderWine, LauncherMainWindowACourseToItsEndTheTrayAndTheSupervisor) {
    const std::filesystem::path folder = setting("VELMORA_TEST_WINDOWS_DESKTOP");
    if (folder.empty()) {
        GTEST_SKIP() << "no Windows desktop build to run (scripts/test.sh names it)";
    }
    const std::string wine = setting("VELMORA_TEST_WINE").empty() ? "wine64" : setting("VELMORA_TEST_WINE");
    const std::string server = std::filesystem::path(wine).parent_path() / "wineserver";
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    const pid_t wm = start_window_manager("openbox");
    ASSERT_NE(wm, 0) << "openbox did not start";

    std::error_code ignored;
    std::filesystem::create_directories(setting("WINEPREFIX"), ignored);  // wineserver needs it
    // A server of its own, started without a pipe of ours; the prefix as Windows 10 with
    // Chinese fonts: the names Windows programs ask for are Debian's CJK font.
    run({server, "-k"});
    if (run({server, "-p"}) != 0 || run({wine, "cmd", "/c", "exit", "0"}) != 0) {
        ::kill(wm, SIGTERM);
        ::waitpid(wm, nullptr, 0);
        GTEST_SKIP() << "Wine cannot start (" << wine << ")";
    }
    run({wine, "reg", "add", "HKCU\\Software\\Wine", "/v", "Version", "/d", "win10", "/f"});
    for (const char* name : {"Microsoft YaHei", "Microsoft YaHei UI", "SimSun", "NSimSun", "SimHei"}) {
        run({wine, "reg", "add", "HKCU\\Software\\Wine\\Fonts\\Replacements", "/v", name, "/d",
             "Noto Sans CJK SC", "/f"});
    }

    // The portal: the first course one minute short of its length, counted full at its
    // first progress read.
    sim::Scenario scenario = sim::load_scenario(std::string(VELMORA_SOURCE_DIR) +
                                                "/tests/portal_sim/scenarios/demo.json");
    scenario.courses.front().minutes_done = scenario.courses.front().length_minutes - 1;
    scenario.minutes_per_read = 3;
    sim::PortalSim portal(scenario);
    ASSERT_NE(portal.start(), 0);
    TempDir dir;
    const auto data = dir.path / "数据";  // a Chinese folder name, as users have
    std::filesystem::create_directories(data);
    std::ofstream(data / "velmora.ini")
        << "[portal]\nbuiltin_host = " << portal.host() << "\nretry_seconds = 1\n"
        << "[study]\nempty_list_recheck_minutes = 0.002-0.005\nopening_spread_minutes = 0\n"
        << "closing_spread_minutes = 0\n";
    ASSERT_TRUE(create_notice_database(data / "notice.db", portal.host(), "2000"));
    SavedAccounts accounts(data / gbk_to_utf8(SavedAccounts::file_name()), PasswordEncoding{});
    accounts.remember(-1, PortalSession{.password = "demo", .login_name = "demo"});

    std::filesystem::path shots = setting("VELMORA_TEST_SHOTS");
    if (shots.empty()) {
        shots = dir.path / "shots";
    }
    std::filesystem::remove_all(shots);  // only this run's screenshots count
    std::filesystem::create_directories(shots);
    ::setenv("VELMORA_TEST_DATA", windows_path(data).c_str(), 1);
    ::setenv("VELMORA_TEST_HEADLESS", windows_path(folder / "velmora-headless.exe").c_str(), 1);
    ::setenv("VELMORA_TEST_SHOTS", windows_path(shots).c_str(), 1);
    std::string output;
    const int code = run({wine, (folder / "velmora_desktop_tests.exe").string()}, &output);
    run({server, "-k"});
    ::kill(wm, SIGTERM);
    ::waitpid(wm, nullptr, 0);
    // What the Windows side ran and saw, in the test's log whatever the result.
    std::cout << output << std::flush;
    EXPECT_EQ(code, 0);

    size_t logins = 0, logouts = 0, starts = 0;
    for (const auto& r : portal.requests()) {
        logins += r.path() == "/student/j_security_check";
        logouts += r.path() == "/portal/index!logout.action";
        starts += r.path() == "/portal/study!start.action";
    }
    EXPECT_GE(logins, 2u) << "the main window's login and the copy's";
    EXPECT_GE(starts, 2u) << "each studied a course";
    EXPECT_GE(logouts, 3u)
        << "the main window, the stopped copy and the copy of the supervisor ended hard logged out";
    for (const char* shot : {"launcher", "main-window", "studying", "course-done", "tray-screen", "supervisor"}) {
        EXPECT_TRUE(std::filesystem::exists(shots / (std::string(shot) + ".png"))) << shot;
    }
}

}  // namespace
}  // namespace velmora::test

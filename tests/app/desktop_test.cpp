// The desktop program as a user runs it, on a display of the test's own: the launcher comes
// up, its start button opens the main window, and the login button logs in and starts a
// course on the simulated portal. Clicks go through xdotool, as a person's would.

#include <algorithm>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "maker/notice_record.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/scenario.h"
#include "settings/launcher_settings.h"
#include "settings/saved_accounts.h"
#include "support/private_display.h"
#include "support/temp_dir.h"
#include "web/text_codec.h"

extern char** environ;

namespace velmora::test {
namespace {

// The display every xdotool command of this test talks to.
std::string display_name;

std::string run_text(const std::string& command) {
    std::string out;
    const std::string full = "DISPLAY=" + display_name + " " + command;
    if (FILE* pipe = popen(full.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// The id of the process's visible window whose name holds `name`, or "" after the time is up.
// Without --all, xdotool returns windows that meet any one of the conditions.
std::string window_named(pid_t pid, const std::string& name, int seconds = 30) {
    for (int i = 0; i < seconds * 10; ++i) {
        std::string id = run_text("xdotool search --all --pid " + std::to_string(pid) +
                                  " --onlyvisible --name '" + name + "' 2>/dev/null | head -1");
        if (!id.empty())
            return id.substr(0, id.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
}

void click(const std::string& window, int x, int y) {
    const std::string geometry = run_text("xdotool getwindowgeometry --shell " + window);
    auto value = [&](const std::string& key) {
        const size_t at = geometry.find(key + "=");
        return at == std::string::npos ? 0 : std::stoi(geometry.substr(at + key.size() + 1));
    };
    const std::string command = "DISPLAY=" + display_name + " xdotool mousemove " +
                                std::to_string(value("X") + x) + " " +
                                std::to_string(value("Y") + y) + " click 1";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

// A runtime folder of the test's own: its instance numbers are not shared.
void make_runtime_folder(const TempDir& dir) {
    std::filesystem::create_directories(dir.path / "runtime");
    std::filesystem::permissions(dir.path / "runtime", std::filesystem::perms::owner_all);
}

// A data folder whose portal and announcement page are nowhere: the launcher opens at once.
std::filesystem::path offline_data_folder(const TempDir& dir) {
    const auto data = dir.path / "data";
    std::filesystem::create_directories(data);
    std::ofstream(data / "velmora.ini") << "[portal]\nbuiltin_host = 127.0.0.1:9\n"
                                        << "[announcement]\naddress = http://127.0.0.1:9/\n";
    return data;
}

bool eventually(const std::function<bool()>& condition, int seconds = 30) {
    for (int i = 0; i < seconds * 10 && !condition(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return condition();
}

// Starts the program with these arguments on `display`, with a runtime folder of the test's
// own and `extra` settings in its environment; 0 when it could not start.
pid_t start_program(const std::vector<std::string>& arguments, const std::string& display,
                    const std::filesystem::path& runtime,
                    const std::vector<std::string>& extra = {},
                    const std::string& program = VELMORA_PROGRAM) {
    std::vector<std::string> env_text = {"XDG_RUNTIME_DIR=" + runtime.string(),
                                         "DISPLAY=" + display};
    env_text.insert(env_text.end(), extra.begin(), extra.end());
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            env_text.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) == 0 ? pid
                                                                                               : 0;
}

TEST(Desktop, LauncherStartButtonAndLoginStartACourse) {
    if (run_text("command -v xdotool").empty() || run_text("command -v Xvfb").empty()) {
        GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup.sh installs both)";
    }
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    display_name = display.name();
    sim::Scenario scenario = sim::load_scenario(std::string(VELMORA_SOURCE_DIR) +
                                                "/tests/portal_sim/scenarios/demo.json");
    scenario.minutes_per_read = 0;
    sim::PortalSim portal(scenario);
    ASSERT_NE(portal.start(), 0);

    TempDir dir;
    const auto data = dir.path / "data";
    std::filesystem::create_directories(data);
    make_runtime_folder(dir);
    std::ofstream(data / "velmora.ini")
        << "[portal]\nbuiltin_host = " << portal.host() << "\n[announcement]\naddress = http://"
        << portal.host() << "/velmora/notice.html\n";
    ASSERT_TRUE(create_notice_database(data / "notice.db", portal.host(), "60000"));
    SavedAccounts accounts(data / gbk_to_utf8(SavedAccounts::file_name()), PasswordEncoding{});
    accounts.remember(-1, PortalSession{.password = "demo", .login_name = "demo"});

    const pid_t pid =
        start_program({"--data-dir", data.string()}, display_name, dir.path / "runtime");
    ASSERT_NE(pid, 0);

    const std::string launcher = window_named(pid, "Velmora网络学院学习助手V3.4");
    ASSERT_FALSE(launcher.empty());
    // The start-up reads are done when the announcement page has been asked for.
    ASSERT_TRUE(eventually([&] {
        for (const auto& r : portal.requests()) {
            if (r.target.find("mode=0&id=") != std::string::npos)
                return true;
        }
        return false;
    }));
    auto requested = [&](const std::string& path) {
        for (const auto& r : portal.requests()) {
            if (r.path() == path)
                return true;
        }
        return false;
    };
    // The start button waits for the start-up reads, the login button for the window to
    // fill in the saved account: click until something happens, as an impatient person would.
    click(launcher, 37, 356);  // 单选框1 学习必修课
    std::string main_window;
    for (int attempt = 0; attempt < 30 && main_window.empty(); ++attempt) {
        click(launcher, 105, 602);  // 按钮1 启动软件
        main_window = window_named(pid, "Velmora网络学院学习助手-V3.4", 1);
    }
    ASSERT_FALSE(main_window.empty());
    for (int attempt = 0; attempt < 15 && !requested("/student/j_security_check"); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        click(main_window, 135, 197);  // 登陆按钮
        eventually([&] { return requested("/student/j_security_check"); }, 2);
    }
    EXPECT_TRUE(eventually([&] { return requested("/student/j_security_check"); }));
    EXPECT_TRUE(eventually([&] { return requested("/portal/study!start.action"); }))
        << "no course started";
    EXPECT_TRUE(std::filesystem::exists(data / gbk_to_utf8(settings_file_name())));

    // The desktop session ends (or a kill): the program logs out, as its close box does.
    ASSERT_FALSE(requested("/portal/index!logout.action"));
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(requested("/portal/index!logout.action"));
    portal.stop();
}

// The launcher opens wholly on the screen at the scales users run: 200 % on a 1920×1080
// screen and 125 % on a 1366×768 one put its bottom buttons off-screen before.
TEST(Desktop, TheLauncherOpensInsideTheScreenAtEveryScale) {
    if (run_text("command -v xdotool").empty() || run_text("command -v Xvfb").empty()) {
        GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup.sh installs both)";
    }
    struct Screen {
        int width, height;
        const char* scale;
    };
    for (const Screen& s : {Screen{1920, 1080, "2"}, Screen{1366, 768, "1.25"},
                            Screen{1920, 1080, "1"}}) {
        SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " at " + s.scale);
        PrivateDisplay display(std::to_string(s.width) + "x" + std::to_string(s.height));
        ASSERT_FALSE(display.name().empty());
        display_name = display.name();
        TempDir dir;
        make_runtime_folder(dir);
        const auto data = offline_data_folder(dir);
        const pid_t pid = start_program({"--data-dir", data.string()}, display_name,
                                        dir.path / "runtime",
                                        {std::string("QT_SCALE_FACTOR=") + s.scale});
        ASSERT_NE(pid, 0);
        const std::string launcher = window_named(pid, "Velmora网络学院学习助手V3.4");
        ASSERT_FALSE(launcher.empty());
        const std::string geometry = run_text("xdotool getwindowgeometry --shell " + launcher);
        auto value = [&](const std::string& key) {
            const size_t at = geometry.find("\n" + key + "=");
            return at == std::string::npos ? -1 : std::stoi(geometry.substr(at + key.size() + 2));
        };
        EXPECT_GE(value("X"), 0) << geometry;
        EXPECT_GE(value("Y"), 0) << geometry;
        EXPECT_LE(value("X") + value("WIDTH"), s.width) << geometry;
        EXPECT_LE(value("Y") + value("HEIGHT"), s.height) << geometry;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

TEST(Desktop, ABrokenBrowserModuleRefusesTheWindowWithAMessageNotACrash) {
    if (!VELMORA_HAS_BROWSER) {
        GTEST_SKIP() << "built without the browser windows (VELMORA_BROWSER=OFF)";
    }
    if (run_text("command -v xdotool").empty() || run_text("command -v Xvfb").empty()) {
        GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup.sh installs both)";
    }
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    display_name = display.name();
    TempDir dir;
    make_runtime_folder(dir);
    // The desktop program in a folder of its own (its libraries come through its RPATH),
    // with a broken browser module beside it, which is looked for first.
    const auto bin = dir.path / "bin";
    std::filesystem::create_directories(bin);
    const auto built = std::filesystem::path(VELMORA_PROGRAM).parent_path();
    std::filesystem::copy_file(built / "velmora", bin / "velmora");
    std::filesystem::copy_file(built / "velmora-desktop", bin / "velmora-desktop");
    std::ofstream(bin / "libvelmora-browser.so") << "not a library";
    const auto data = offline_data_folder(dir);
    const pid_t pid = start_program({"--data-dir", data.string()}, display_name,
                                    dir.path / "runtime", {}, (bin / "velmora").string());
    ASSERT_NE(pid, 0);
    const std::string launcher = window_named(pid, "Velmora网络学院学习助手V3.4");
    ASSERT_FALSE(launcher.empty());
    // 下载新版 opens the download window, a browser window: it waits for the start-up reads.
    std::string message;
    for (int attempt = 0; attempt < 30 && message.empty(); ++attempt) {
        click(launcher, 455, 602);
        message = window_named(pid, "信息", 1);
    }
    EXPECT_FALSE(message.empty()) << "no message said the window cannot open";
    EXPECT_EQ(kill(pid, 0), 0) << "the program did not survive";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The pid of a child of `parent` whose command is `name`, 0 when there is none.
pid_t child_named(pid_t parent, const std::string& name);

TEST(Desktop, TheBrowserModuleLoadedLateOpensItsWindow) {
    if (!VELMORA_HAS_BROWSER) {
        GTEST_SKIP() << "built without the browser windows (VELMORA_BROWSER=OFF)";
    }
    // The program starts without the browser engine; the first browser window loads it. A
    // late start of the engine once crashed in its GL set-up, so this goes through the real
    // program, not a test that has the engine linked from the start.
    if (run_text("command -v xdotool").empty() || run_text("command -v Xvfb").empty()) {
        GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup.sh installs both)";
    }
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    display_name = display.name();
    sim::Scenario scenario = sim::load_scenario(std::string(VELMORA_SOURCE_DIR) +
                                                "/tests/portal_sim/scenarios/demo.json");
    sim::PortalSim portal(scenario);
    ASSERT_NE(portal.start(), 0);
    TempDir dir;
    make_runtime_folder(dir);
    const auto data = dir.path / "data";
    std::filesystem::create_directories(data);
    std::ofstream(data / "velmora.ini")
        << "[portal]\nbuiltin_host = " << portal.host() << "\n[announcement]\naddress = http://"
        << portal.host() << "/velmora/notice.html\n";
    ASSERT_TRUE(create_notice_database(data / "notice.db", portal.host(), "60000"));
    // In the sanitizer build: the engine frees with sized deletes ASan takes for mismatches,
    // and leaks at exit; neither is this project's code.
    const pid_t pid =
        start_program({"--data-dir", data.string()}, display_name, dir.path / "runtime",
                      {"ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0"});
    ASSERT_NE(pid, 0);
    const std::string launcher = window_named(pid, "Velmora网络学院学习助手V3.4");
    ASSERT_FALSE(launcher.empty());
    auto windows_shown = [&] {
        const std::string ids = run_text("xdotool search --all --pid " + std::to_string(pid) +
                                         " --onlyvisible 2>/dev/null");
        return std::count(ids.begin(), ids.end(), '\n');
    };
    // 下载新版 opens the download window; it waits for the start-up reads.
    for (int attempt = 0; attempt < 30 && windows_shown() < 2; ++attempt) {
        click(launcher, 455, 602);
        eventually([&] { return windows_shown() >= 2; }, 1);
    }
    EXPECT_GE(windows_shown(), 2) << "no download window";
    EXPECT_TRUE(eventually([&] { return child_named(pid, "QtWebEngineProcess") != 0; }))
        << "the browser engine did not start";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(kill(pid, 0), 0) << "the program did not survive its first browser window";
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    portal.stop();
}


pid_t child_named(pid_t parent, const std::string& name) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto& entry = *it;
        const std::string number = entry.path().filename().string();
        if (number.find_first_not_of("0123456789") != std::string::npos)
            continue;  // not a process
        const std::string stat = TempDir::read_file(entry.path() / "stat");
        const size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        const std::string command = stat.substr(open + 1, close - open - 1);
        const pid_t ppid = static_cast<pid_t>(std::atol(stat.c_str() + close + 4));
        if (ppid == parent && name.starts_with(command))
            return static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
    }
    return 0;
}

TEST(Demo, TheSimulatedPortalNeverOutlivesTheProgram) {
    if (run_text("command -v Xvfb").empty()) {
        GTEST_SKIP() << "needs Xvfb (scripts/setup.sh installs it)";
    }
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    TempDir dir;
    make_runtime_folder(dir);
    const pid_t pid = start_program({"--demo"}, display.name(), dir.path / "runtime",
                                    {std::string("VELMORA_PORTAL_SIM=") + VELMORA_PORTAL_SIM});
    ASSERT_NE(pid, 0);
    pid_t sim = 0;
    ASSERT_TRUE(eventually([&] { return (sim = child_named(pid, "velmora-portal-sim")) != 0; }));
    // However the program ends, even by a kill it cannot answer.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(eventually([&] { return kill(sim, 0) != 0; }, 10))
        << "the simulated portal outlived the program";
    if (kill(sim, 0) == 0) {
        kill(sim, SIGKILL);
    }
}

}  // namespace
}  // namespace velmora::test

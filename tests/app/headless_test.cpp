// velmora --headless as a user runs it, against the simulated portal in the test's own
// process, so a test can read the requests the program sent. With VELMORA_TEST_WINDOWS set
// to the Windows build's velmora-headless.exe (and VELMORA_TEST_WINE to wine64), the same
// tests run that program under Wine.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <algorithm>
#include <string>
#include <iterator>
#include <thread>
#include <tuple>
#include <vector>

#include "base/options.h"
#include "maker/notice_record.h"
#include "base/run_ends.h"
#include "settings/app_settings.h"
#include "settings/profile_file.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/scenario.h"
#include "support/raw_http_server.h"

extern char** environ;

namespace velmora::test {
namespace {

const std::string logout_path = "/portal/index!logout.action";

// The Windows build under Wine, when the run is asked for it.
bool under_wine() {
    const char* exe = std::getenv("VELMORA_TEST_WINDOWS");
    return exe != nullptr && *exe != '\0';
}

// The command that starts the headless program: `velmora` here, or wine64 with the .exe.
std::vector<std::string> program() {
    if (!under_wine()) {
        return {VELMORA_PROGRAM};
    }
    const char* wine = std::getenv("VELMORA_TEST_WINE");
    return {wine != nullptr && *wine != '\0' ? wine : "wine64", std::getenv("VELMORA_TEST_WINDOWS")};
}

std::vector<std::string> program(std::initializer_list<std::string> args) {
    auto command = program();
    command.insert(command.end(), args.begin(), args.end());
    return command;
}
const std::string record_path = "/student/studying_record!myRecord.action";

// The session a request was sent in (its JSESSIONID cookie), "" without one.
std::string session_of(const sim::LoggedRequest& request) {
    for (const auto& [name, value] : request.headers) {
        const size_t at = value.find("JSESSIONID=");
        if (name == "Cookie" && at != std::string::npos) {
            const size_t begin = at + 11;
            return value.substr(begin, value.find(';', begin) - begin);
        }
    }
    return {};
}

struct Process {
    pid_t pid = -1;
    int out = -1;
    int in = -1;  // the program's standard input, when asked for
    std::string output;

    Process(std::vector<std::string> args, const std::vector<std::string>& extra_env = {},
            bool with_input = false) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0)
            return;
        int input_fds[2] = {-1, -1};
        if (with_input && pipe(input_fds) != 0)
            return;
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env_text = extra_env;
        for (char** e = environ; *e; ++e) {
            if (std::string(*e).rfind("VELMORA_PASSWORD=", 0) != 0)
                env_text.emplace_back(*e);
        }
        std::vector<char*> envp;
        for (auto& e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        if (with_input) {
            posix_spawn_file_actions_adddup2(&actions, input_fds[0], STDIN_FILENO);
            posix_spawn_file_actions_addclose(&actions, input_fds[1]);
        }
        posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_fds[1]);
        out = pipe_fds[0];
        if (with_input) {
            close(input_fds[0]);
            in = input_fds[1];
        }
    }
    ~Process() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0)
            close(out);
        if (in >= 0)
            close(in);
    }
    // Reads output until `text` appears or the time is up.
    bool wait_for(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (output.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = read(out, buffer, sizeof buffer);
            if (n <= 0)
                return output.find(text) != std::string::npos;
            output.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    int exit_code() {
        wait_for("\x01", std::chrono::seconds(60));  // drain until the pipe closes
        int status = 0;
        // A program still running then has hung: ended, so the test fails with its output
        // instead of waiting for ever.
        if (waitpid(pid, &status, WNOHANG) == 0) {
            output += "\n[the test ended the program: still running after 60 s]\n";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
};

// Under Wine: one wineserver for the whole run (started with no pipe of a test's, so that a
// program's end closes its output), and the prefix made before the first test; the reason
// Wine cannot start, when it cannot.
class WineEnvironment : public ::testing::Environment {
public:
    static std::string& problem() {
        static std::string text;
        return text;
    }
    void SetUp() override {
        const std::string wine = program().front();
        const std::string server =
            std::filesystem::path(wine).parent_path().string() + "/wineserver";
        const char* prefix = std::getenv("WINEPREFIX");
        const char* home = std::getenv("HOME");
        std::error_code ec;
        std::filesystem::create_directories(
            prefix != nullptr ? std::string(prefix) : std::string(home ? home : "/tmp") + "/.wine", ec);
        // A server a run before left (it lingers a few seconds) is ended first: -p does not
        // take over a running one.
        std::system(("'" + server + "' -k >/dev/null 2>&1 </dev/null").c_str());
        if (std::system(("'" + server + "' -p >/dev/null 2>&1 </dev/null").c_str()) != 0) {
            problem() = "wineserver does not start (" + server + ")";
            return;
        }
        // Wine's own services start here and stay with the server: they get no pipe of ours.
        const std::filesystem::path said =
            std::filesystem::temp_directory_path() / ("velmora-wine-boot-" + std::to_string(getpid()));
        if (std::system(("'" + wine + "' cmd /c exit 0 >'" + said.string() + "' 2>&1 </dev/null")
                            .c_str()) != 0) {
            std::ifstream in(said);
            problem() = "Wine cannot start: " +
                        std::string(std::istreambuf_iterator<char>(in), {});
        }
        std::filesystem::remove(said, ec);
    }
    void TearDown() override {
        const std::string server =
            std::filesystem::path(program().front()).parent_path().string() + "/wineserver";
        std::system(("'" + server + "' -k >/dev/null 2>&1").c_str());
    }
};

[[maybe_unused]] const auto* const wine_environment =
    under_wine() ? ::testing::AddGlobalTestEnvironment(new WineEnvironment) : nullptr;

class Headless : public ::testing::Test {
protected:
    void SetUp() override {
        if (under_wine() && !WineEnvironment::problem().empty()) {
            GTEST_SKIP() << WineEnvironment::problem();
        }
        char pattern[] = "/tmp/velmora-headless-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        sim_ = std::make_unique<sim::PortalSim>(sim::load_scenario(
            std::string(VELMORA_SOURCE_DIR) + "/tests/portal_sim/scenarios/demo.json"));
        ASSERT_NE(sim_->start(), 0);
        host_ = sim_->host();
        data_ = dir_ + "/data";
        runtime_ = dir_ + "/runtime";
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(data_);
        std::ofstream(data_ + "/velmora.ini") << quick_study << "[portal]\nbuiltin_host = " << host_ << "\n";
    }
    // A run ends on an empty list within moments, and the study hours open and close on the
    // second: tests wait for neither.
    static constexpr const char* quick_study =
        "[study]\nempty_list_recheck_minutes = 0.002-0.005\nopening_spread_minutes = 0\n"
        "closing_spread_minutes = 0\n";
    void TearDown() override {
        sim_.reset();  // stops the portal
        std::filesystem::remove_all(dir_);
    }
    // The notice record with this study period and portal host (the simulated portal's
    // unless given).
    void notice(const std::string& period, const std::optional<std::string>& host = {}) {
        std::filesystem::remove(data_ + "/notice.db");
        ASSERT_TRUE(create_notice_database(data_ + "/notice.db", host.value_or(host_), period));
    }
    std::unique_ptr<Process> run(const std::vector<std::string>& extra,
                                 const std::string& password = "demo",
                                 const std::vector<std::string>& more_env = {},
                                 bool with_input = false) {
        std::vector<std::string> args =
            program({"--headless", "--data-dir", data_, "--account", account_});
        args.insert(args.end(), extra.begin(), extra.end());
        // A runtime folder of the test's own: its instance numbers are not shared.
        std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + runtime_};
        if (!password.empty())
            env.push_back("VELMORA_PASSWORD=" + password);
        env.insert(env.end(), more_env.begin(), more_env.end());
        return std::make_unique<Process>(args, env, with_input);
    }

    // The requests the portal received for `path`, in order.
    std::vector<sim::LoggedRequest> requests_to(const std::string& path) const {
        std::vector<sim::LoggedRequest> found;
        for (const auto& r : sim_->requests()) {
            if (r.path() == path)
                found.push_back(r);
        }
        return found;
    }

    std::string dir_, data_, host_, runtime_;
    std::string account_ = "demo";  // as run() gives it
    std::unique_ptr<sim::PortalSim> sim_;
};

TEST_F(Headless, StudiesEverythingThenLogsOutAndRemembersTheAccount) {
    notice("5");
    auto first = run({"--kind", "required"});
    EXPECT_EQ(first->exit_code(), 0) << first->output;
    const std::string& out = first->output;
    // The end of the queue logs out at the portal, in the session that studied.
    const auto logouts = requests_to(logout_path);
    ASSERT_EQ(logouts.size(), 1u) << out;
    EXPECT_FALSE(session_of(logouts[0]).empty());
    EXPECT_EQ(session_of(logouts[0]), session_of(requests_to(record_path).back()));
    EXPECT_NE(out.find("登录：demo登录成功"), std::string::npos) << out;
    EXPECT_NE(out.find("登录成功！正在加载课程"), std::string::npos) << out;
    EXPECT_NE(out.find("总完成学时：16.5"), std::string::npos);
    EXPECT_NE(out.find("课程队列（3门）"), std::string::npos);
    EXPECT_NE(out.find("正在播放：新时代党的建设总要求"), std::string::npos);
    EXPECT_NE(out.find("正在播放：书法艺术欣赏"), std::string::npos);  // on to the electives
    EXPECT_NE(out.find("没有可以播放的课程了"), std::string::npos);
    EXPECT_NE(out.find("已退出登录"), std::string::npos);

    // The account was saved with its password: no password is needed the second time.
    EXPECT_TRUE(std::filesystem::exists(data_ + "/配置文件1.dat"));
    auto second = run({"--kind", "elective"}, "");
    EXPECT_EQ(second->exit_code(), 0) << second->output;
    EXPECT_NE(second->output.find("登录：demo登录成功"), std::string::npos) << second->output;
}

// Users' folders are named in Chinese: the data folder's path reaches every file as it is
// (the notice database through ODBC, the study record through SQLite, the saves).
TEST_F(Headless, ADataFolderNamedInChinese) {
    const std::string chinese = dir_ + "/学习数据";
    std::filesystem::create_directories(chinese);
    std::filesystem::copy_file(data_ + "/velmora.ini", chinese + "/velmora.ini");
    std::filesystem::remove(data_ + "/velmora.ini");
    if (under_wine()) {
        // Wine hands ODBC to the host's unixODBC, which cannot carry a wide path in Chinese to
        // the SQLite driver (a Windows driver takes it wide): there the record lies elsewhere.
        ASSERT_TRUE(create_notice_database(data_ + "/notice.db", host_, "5"));
        std::ofstream(chinese + "/velmora.ini", std::ios::app)
            << "[notice]\nconnection = Driver=SQLite3;Database=" << data_ << "/notice.db;\n";
        data_ = chinese;
    } else {
        data_ = chinese;
        notice("5");
    }
    auto p = run({"--kind", "required"});
    EXPECT_EQ(p->exit_code(), 0) << p->output;
    EXPECT_NE(p->output.find("没有可以播放的课程了"), std::string::npos) << p->output;
    EXPECT_EQ(p->output.find("使用内置地址"), std::string::npos) << "the notice record was read";
    EXPECT_TRUE(std::filesystem::exists(chinese + "/配置文件1.dat"));
    EXPECT_TRUE(std::filesystem::exists(chinese + "/ledger.db"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              3) << "data, runtime and the Chinese folder; nothing named otherwise";
}

// A run's notices reach the webhook of velmora.ini, the last one the run's end; --test-push
// sends one to every target and says how each went, in its exit code too.
TEST_F(Headless, NoticesReachThePushTargetsAndTestPushSaysHowEachWent) {
    RawHttpServer receiver([](const RecordedRequest& r) {
        return r.path() == "/down" ? http_reply("HTTP/1.1 500 Internal Server Error", "", "no")
                                   : http_reply("HTTP/1.1 200 OK", "", "ok");
    });
    std::ofstream(data_ + "/velmora.ini", std::ios::app)
        << "[push]\nwebhook = " << receiver.base_url() << "/hook\n";
    notice("5");
    auto run_it = run({"--kind", "required"});
    EXPECT_EQ(run_it->exit_code(), 0) << run_it->output;
    std::vector<std::string> events;
    for (const auto& r : receiver.requests()) {
        const auto json = nlohmann::json::parse(r.body);
        events.push_back(json["event"]);
        EXPECT_EQ(json["account"], "d***");
    }
    EXPECT_EQ(events, (std::vector<std::string>{"nothing_left", "run_ended"}));
    EXPECT_NE(receiver.requests().back().body.find("全部学完"), std::string::npos);

    Process ok(program({"--test-push", "--data-dir", data_}));
    EXPECT_EQ(ok.exit_code(), 0) << ok.output;
    EXPECT_NE(ok.output.find("webhook：成功（HTTP 200）"), std::string::npos) << ok.output;
    std::ofstream(data_ + "/velmora.ini", std::ios::app)
        << "ntfy = " << receiver.base_url() << "/down\n";
    Process failing(program({"--test-push", "--data-dir", data_}));
    EXPECT_EQ(failing.exit_code(), 1) << failing.output;
    EXPECT_NE(failing.output.find("ntfy：失败（HTTP 500"), std::string::npos) << failing.output;
    EXPECT_EQ(failing.output.find("/down"), std::string::npos) << "the topic is a secret";
}

TEST_F(Headless, TheStatusStreamIsOneObjectALineOfItsSchema) {
    notice("5");
    auto p = run({"--kind", "required", "--status", "json"});
    ASSERT_EQ(p->exit_code(), 0) << p->output;
    const std::set<std::string> states = {"starting",           "logging_in",     "studying",
                                          "waiting_for_portal", "stopped_by_rule", "ended",
                                          "failed"};
    std::vector<nlohmann::json> lines;
    std::istringstream in(p->output);
    for (std::string text; std::getline(in, text);) {
        if (!text.starts_with("{")) {
            continue;  // standard error (log lines, a sanitizer's report), which the test reads too
        }
        ASSERT_TRUE(nlohmann::json::accept(text)) << "not JSON: " << text;
        const auto line = nlohmann::json::parse(text);
        EXPECT_EQ(line.at("schema"), 2);
        EXPECT_EQ(line.at("account"), "demo");
        // Notices as facts beside the message: null, or a code a reader can say in its words.
        for (const char* key : {"notice", "trouble"}) {
            const auto& notice = line.at(key);
            EXPECT_TRUE(notice.is_null() || notice.at("code").is_string()) << text;
        }
        EXPECT_TRUE(states.count(line.at("state").get<std::string>())) << text;
        EXPECT_TRUE(line.at("time").is_string());
        EXPECT_TRUE(line.at("message").is_string());
        const auto& hours = line.at("hours");
        for (const char* key : {"today", "required", "elective", "total", "reflection_score"}) {
            EXPECT_TRUE(hours.at(key).is_null() || hours.at(key).is_number()) << text;
        }
        const auto& course = line.at("course");
        if (!course.is_null()) {
            EXPECT_TRUE(course.at("title").is_string());
            EXPECT_TRUE(course.at("id").is_string());
            for (const char* key :
                 {"length_minutes", "portal_minutes", "clock_minutes", "percent"}) {
                EXPECT_TRUE(course.at(key).is_null() || course.at(key).is_number()) << text;
            }
        }
        lines.push_back(line);
    }
    ASSERT_GT(lines.size(), 3u);
    // A course with its id played, and the hours were read.
    const bool studied = std::any_of(lines.begin(), lines.end(), [](const nlohmann::json& l) {
        return l["state"] == "studying" && l["course"]["id"] == "1001" &&
               l["course"]["title"] == "新时代党的建设总要求";
    });
    EXPECT_TRUE(studied);
    // The electives drawn are random, so the last total is not one figure: but read it was.
    EXPECT_GE(lines.back()["hours"]["total"].get<double>(), 16.5);
    // Only the last line says how the run ended.
    EXPECT_EQ(lines.back()["state"], "ended");
    EXPECT_EQ(lines.back()["exit"], (nlohmann::json{{"code", 0}, {"reason", "nothing_left"}}));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const nlohmann::json& l) { return l.contains("exit"); }),
              1);
}

TEST_F(Headless, TheStatusStreamEndsFailedWithTheReason) {
    // A refused login; and no password at all, which is never asked for in this mode.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"wrong", 3, "login_refused"}, {"", 2, "no_password"}};
    for (const auto& [password, code, reason] : cases) {
        auto p = run({"--kind", "required", "--status", "json"}, password);
        EXPECT_EQ(p->exit_code(), code) << p->output;
        std::string last;
        std::istringstream in(p->output);
        for (std::string text; std::getline(in, text);) {
            last = text.starts_with("{") ? text : last;
        }
        ASSERT_TRUE(nlohmann::json::accept(last)) << p->output;
        const auto line = nlohmann::json::parse(last);
        EXPECT_EQ(line["state"], "failed") << reason;
        EXPECT_EQ(line["exit"]["reason"], reason);
    }
}

// A window of study hours given to the second: the run rests (nothing sent) until it opens,
// studies while it is open, and logs out and rests again when it closes.
TEST_F(Headless, StudyHoursRestBeforeAndAfterTheirWindow) {
    notice("60000");
    auto portal_clock = [](int from_now) {
        const std::time_t t = std::time(nullptr) + 8 * 3600 + from_now;  // the portal's zone
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[16];
        std::strftime(text, sizeof text, "%H:%M:%S", &tm);
        return std::string(text);
    };
    // Room for the program to start before the window opens, and for a pass within it.
    const std::string window = portal_clock(8) + "-" + portal_clock(16);
    auto p = run({"--kind", "required", "--hours", window, "--status", "json"});
    ASSERT_TRUE(p->wait_for("\"phase\":\"resting\"")) << p->output;
    EXPECT_NE(p->output.find("\"reason\":\"study_hours\""), std::string::npos) << p->output;
    EXPECT_TRUE(sim_->requests().empty()) << "nothing is sent before the window opens";
    ASSERT_TRUE(p->wait_for("\"phase\":\"studying\"", std::chrono::seconds(20))) << p->output;
    EXPECT_EQ(requests_to("/student/j_security_check").size(), 1u);
    EXPECT_TRUE(requests_to(logout_path).empty());
    const size_t studied = p->output.size();
    // The window closes: logged out, resting till tomorrow's window.
    auto rests_again = [&] {
        return p->output.find("\"phase\":\"resting\"", studied) != std::string::npos;
    };
    for (int second = 0; second < 20 && !rests_again(); ++second) {
        p->wait_for("\x01", std::chrono::seconds(1));  // reads what comes in a second
    }
    ASSERT_TRUE(rests_again()) << p->output;
    EXPECT_EQ(requests_to(logout_path).size(), 1u);
    EXPECT_NE(p->output.find("休息中，", studied), std::string::npos) << p->output;
    const size_t requests = sim_->requests().size();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(sim_->requests().size(), requests) << "nothing is sent while resting";
    kill(p->pid, SIGINT);
    EXPECT_EQ(p->exit_code(), 130) << p->output;
    EXPECT_EQ(requests_to(logout_path).size(), 1u) << "no second logout of a session already ended";
}

TEST_F(Headless, AStopRuleEndsTheRunWithExitCodeZero) {
    notice("60000");
    auto p = run({"--kind", "required", "--stop", "total-close:10"});
    EXPECT_EQ(p->exit_code(), 0) << p->output;
    EXPECT_NE(p->output.find("通知：软件设置了够设置学时关闭程序，五秒后关闭！"), std::string::npos)
        << p->output;
    EXPECT_EQ(p->output.find("正在播放："), std::string::npos);
}

TEST_F(Headless, AWrongPasswordFailsWithTheReason) {
    notice("5");
    auto p = run({"--kind", "required"}, "wrong");
    EXPECT_EQ(p->exit_code(), 3) << p->output;
    EXPECT_NE(p->output.find("登录失败"), std::string::npos) << p->output;
}

TEST_F(Headless, CtrlCLogsOutAndExits) {
    notice("60000");
    auto p = run({"--kind", "required"});
    ASSERT_TRUE(p->wait_for("正在播放：")) << p->output;
    const auto reads = requests_to(record_path);
    ASSERT_FALSE(reads.empty());
    const std::string session = session_of(reads.back());
    ASSERT_FALSE(session.empty());
    EXPECT_TRUE(requests_to(logout_path).empty());  // nothing logged out before the interrupt
    kill(p->pid, SIGINT);
    EXPECT_EQ(p->exit_code(), 130) << p->output;
    // The portal got the logout, in the session the program studied in.
    const auto logouts = requests_to(logout_path);
    ASSERT_EQ(logouts.size(), 1u) << p->output;
    EXPECT_EQ(session_of(logouts[0]), session);
    EXPECT_NE(p->output.find("已退出登录"), std::string::npos) << p->output;
}

// The supervisor reading a copy's status stream is killed: the copy does not die of the
// broken pipe at its next line, it logs out and ends.
TEST_F(Headless, ACopyWhoseReaderIsGoneLogsOutAndEnds) {
    notice("300");  // a tick, and a status line, every 0.3 s
    auto p = run({"--kind", "required", "--status", "json"});
    ASSERT_TRUE(p->wait_for("\"phase\":\"studying\"")) << p->output;
    close(p->out);
    p->out = -1;
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 300 && ended == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ended = waitpid(p->pid, &status, WNOHANG);
    }
    ASSERT_EQ(ended, p->pid) << "the copy went on without a reader";
    p->pid = -1;
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_EQ(requests_to(logout_path).size(), 1u) << "logged out first";
}

// The supervisor's stop, the same on every system: a line on the copy's input, or its end
// (the supervisor gone, however it went): the copy logs out and ends.
TEST_F(Headless, ALineOrTheEndOfItsInputStopsACopy) {
    notice("60000");
    for (const bool line : {true, false}) {
        SCOPED_TRACE(line ? "a line" : "the end");
        sim_->clear_requests();
        auto p = run({"--kind", "required", "--stop-on-input"}, "demo", {}, true);
        ASSERT_TRUE(p->wait_for("正在播放：")) << p->output;
        if (line) {
            ASSERT_EQ(write(p->in, "stop\n", 5), 5);
        }
        close(p->in);
        p->in = -1;
        EXPECT_EQ(p->exit_code(), 130) << p->output;
        EXPECT_EQ(requests_to(logout_path).size(), 1u) << "logged out first";
    }
}

// A copy whose stop cannot finish (the portal never answers its logout) does not outlive the
// bound from its input's end: it ends by itself, with the stop's code, and says why. The bound
// is made shorter here than the logout's own.
TEST_F(Headless, ACopyWhoseStopHangsEndsAtItsBound) {
    notice("60000");
    auto p = run({"--kind", "required", "--stop-on-input"}, "demo", {"VELMORA_STOP_BOUND_MS=200"},
                 true);
    ASSERT_TRUE(p->wait_for("正在播放：")) << p->output;
    sim_->set_stall(std::chrono::minutes(10));
    close(p->in);
    p->in = -1;
    EXPECT_EQ(p->exit_code(), 130) << p->output;
    EXPECT_NE(p->output.find("ending without waiting for the logout"), std::string::npos)
        << p->output;
    sim_->set_stall(std::chrono::milliseconds(0));
}

TEST_F(Headless, CopiesSideBySideTakeTheirOwnNumberAndCookieFolder) {
    notice("60000");
    auto first = run({"--kind", "required"});
    ASSERT_TRUE(first->wait_for("正在播放：")) << first->output;
    // Under the runtime folder here; under the user's temporary folder on Windows.
    auto cookie_folder = [&](int n) {
        return under_wine() ? "\\varnok\\only1cookies_" + std::to_string(n)
                            : runtime_ + "/varnok/only1cookies_" + std::to_string(n);
    };
    EXPECT_NE(first->output.find("instance 1, cookies in "), std::string::npos) << first->output;
    EXPECT_NE(first->output.find(cookie_folder(1)), std::string::npos) << first->output;
    // Every request so far came from the first copy.
    const auto first_reads = requests_to(record_path);
    ASSERT_FALSE(first_reads.empty());
    const std::string first_session = session_of(first_reads.back());
    ASSERT_FALSE(first_session.empty());

    auto second = run({"--kind", "required"});
    ASSERT_TRUE(second->wait_for("正在播放：")) << second->output;
    EXPECT_NE(second->output.find("instance 2, cookies in "), std::string::npos) << second->output;
    EXPECT_NE(second->output.find(cookie_folder(2)), std::string::npos) << second->output;
    // Cookies of its own: a login and a session of its own.
    EXPECT_NE(session_of(requests_to(record_path).back()), first_session);

    kill(first->pid, SIGINT);
    EXPECT_EQ(first->exit_code(), 130);
    // Only the interrupted copy logged out, in its own session; the other studies on.
    const auto logouts = requests_to(logout_path);
    ASSERT_EQ(logouts.size(), 1u) << first->output;
    EXPECT_EQ(session_of(logouts[0]), first_session);

    auto third = run({"--kind", "required"});
    ASSERT_TRUE(third->wait_for("正在播放：")) << third->output;
    EXPECT_NE(third->output.find("instance 1,"), std::string::npos) << third->output;
}

TEST_F(Headless, AnUnreachablePortalIsNotAWrongPassword) {
    const std::string nowhere = "127.0.0.1:" + std::to_string(closed_port());
    notice("5", nowhere);
    std::ofstream(data_ + "/velmora.ini")
        << quick_study << "[portal]\nbuiltin_host = " << nowhere << "\ngive_up_minutes = 0\n";
    auto p = run({"--kind", "required"});
    EXPECT_EQ(p->exit_code(), 4) << p->output;
    EXPECT_NE(p->output.find("无法连接"), std::string::npos) << p->output;
    EXPECT_EQ(p->output.find("登录失败"), std::string::npos) << p->output;
    EXPECT_EQ(p->output.find("已退出登录"), std::string::npos) << p->output;
}

// The last JSON line of a run's output.
nlohmann::json last_status(const std::string& output) {
    std::string last;
    std::istringstream in(output);
    for (std::string text; std::getline(in, text);) {
        last = text.starts_with("{") ? text : last;
    }
    return nlohmann::json::parse(last, nullptr, false);
}

TEST_F(Headless, AMaintenancePageIsNeitherNothingLeftNorARefusedLogin) {
    // The required list, then the student page, answered 200 with a maintenance notice.
    const std::pair<std::string, int> pages[] = {{"/student/course!list.action", 1000},
                                                 {"/student/student!studentInfo.action", 1000}};
    for (const auto& [path, times] : pages) {
        SCOPED_TRACE(path);
        notice("5");
        std::ofstream(data_ + "/velmora.ini")
            << quick_study << "[portal]\nbuiltin_host = " << host_ << "\ngive_up_minutes = 0.05\nretry_seconds = 1\n";
        sim_->fail_next(path, times, sim::PortalSim::Failure::maintenance);
        auto p = run({"--kind", "required", "--status", "json"});
        EXPECT_EQ(p->exit_code(), 5) << p->output;
        const auto last = last_status(p->output);
        EXPECT_EQ(last["exit"]["reason"], "page_not_understood") << p->output;
        EXPECT_NE(p->output.find("页面无法识别"), std::string::npos) << p->output;
        EXPECT_NE(p->output.find("系统维护中"), std::string::npos) << "the log shows what came";
        EXPECT_TRUE(requests_to("/student/course!selectCourse.action").empty());
        EXPECT_TRUE(requests_to("/portal/study!start.action").empty());
        TearDown();
        SetUp();
    }
}

TEST_F(Headless, ACourseThatCannotBeOpenedIsSetAsideAndTheOthersStudied) {
    notice("5");
    std::ofstream(data_ + "/velmora.ini")
        << quick_study << "[portal]\nbuiltin_host = " << host_ << "\nretry_seconds = 1\n";
    sim_->break_course("1001");
    auto p = run({"--kind", "required", "--status", "json"});
    EXPECT_EQ(p->exit_code(), 6) << p->output;
    EXPECT_EQ(last_status(p->output)["exit"]["reason"], "courses_set_aside");
    size_t probes = 0;
    for (const auto& r : requests_to("/student/course!ajaxVideoList.action")) {
        probes += r.target.ends_with("=1001") ? 1 : 0;
    }
    EXPECT_EQ(probes, 3u);
    for (const auto& id : {"1002", "1003"}) {
        bool started = false;
        for (const auto& r : requests_to("/portal/study!start.action")) {
            started = started || r.target.ends_with(std::string("=") + id);
        }
        EXPECT_TRUE(started) << id;
    }
    EXPECT_NE(p->output.find("以下课程无法打开：新时代党的建设总要求"), std::string::npos)
        << p->output;
}

TEST_F(Headless, APasswordChangedDuringTheRunIsARefusedLogin) {
    notice("5");
    std::ofstream(data_ + "/velmora.ini", std::ios::app) << "retry_seconds = 1\n";
    sim_->change_password("demo", "changed", 40);
    auto p = run({"--kind", "required", "--status", "json"});
    EXPECT_EQ(p->exit_code(), 3) << p->output;
    EXPECT_EQ(last_status(p->output)["exit"]["reason"], "login_refused");
    EXPECT_EQ(p->output.find("无法连接门户网站"), std::string::npos) << p->output;
    EXPECT_LE(requests_to("/student/j_security_check").size(), 4u);
}

// A portal locks an account after a few wrong passwords: whenever the change comes (at the
// login, in a list read, while a course plays), the run ends after the third refusal in a
// row, with the waits of retry_seconds between them.
TEST_F(Headless, ARefusedPasswordIsTriedThreeTimesAtMostWhereverTheChangeComes) {
    notice("20");
    std::ofstream(data_ + "/velmora.ini", std::ios::app) << "retry_seconds = 1 2 3\n";
    for (const int after : {3, 12, 40, 90}) {
        sim_->change_password("demo", "changed" + std::to_string(after), after);
        sim_->clear_requests();
        auto p = run({"--kind", "required", "--status", "json"});
        EXPECT_EQ(p->exit_code(), 3) << after << p->output;
        const auto logins = requests_to("/student/j_security_check");
        ASSERT_GE(logins.size(), 1u);
        ASSERT_LE(logins.size(), 4u) << after << ": the first login and three refusals";
        // Refusals after a password that worked wait the login's back-off: 1 s, then 2 s.
        for (size_t i = 2; i < logins.size(); ++i) {
            EXPECT_GE(logins[i].at - logins[i - 1].at, std::chrono::milliseconds(900 * (i - 1)))
                << after << ": refusal " << i;
        }
        auto state = sim_->state();
        state.accounts[0].password = "demo";
        sim_->set_state(state);
    }
}

// An ID number typed with a lower-case check letter, which the portal shows with X: the
// account is saved as shown, the typed form finds its password at the next run, and the
// password given again adds no second entry.
TEST_F(Headless, AnIdNumberTypedWithALowerCaseXFindsTheAccountSavedWithX) {
    notice("5");
    auto state = sim_->state();
    state.accounts.push_back({"11010519491231002X", "secret", "11010519491231002X"});
    sim_->set_state(state);
    account_ = "11010519491231002x";
    const std::string saved = data_ + "/配置文件1.dat";
    // The password given, given again, then none: the saved one or nothing (in JSON mode
    // the terminal is never asked).
    for (const std::string password : {"secret", "secret", ""}) {
        auto p = run({"--kind", "required", "--status", "json"}, password);
        EXPECT_EQ(p->exit_code(), 0) << p->output;
        EXPECT_EQ(last_status(p->output)["exit"]["reason"], "nothing_left") << p->output;
        const ProfileFile file = ProfileFile::load(saved);
        EXPECT_EQ(file.section_names().size(), 1u) << "password \"" << password << "\"";
        EXPECT_NE(file.text().find("=11010519491231002X\r\n"), std::string::npos) << file.text();
    }
}

TEST_F(Headless, AReplyThatTricklesDoesNotHoldTheRun) {
    notice("5");
    std::ofstream(data_ + "/velmora.ini")
        << quick_study << "[portal]\nbuiltin_host = " << host_ << "\nrequest_seconds = 2\nretry_seconds = 1\n";
    sim_->fail_next(record_path, 1, sim::PortalSim::Failure::trickle, 2);
    auto p = run({"--kind", "required"});
    EXPECT_EQ(p->exit_code(), 0) << p->output;
    EXPECT_NE(p->output.find("没有可以播放的课程了"), std::string::npos) << p->output;
}

TEST_F(Headless, AStopSignalEndsTheRunAtOnceWhileThePortalStalls) {
    notice("1000");
    auto p = run({"--kind", "required"});
    ASSERT_TRUE(p->wait_for("正在播放：")) << p->output;
    // No core dump of a process that holds the password (Windows: the crash reporter's part).
    if (!under_wine()) {
        std::ifstream limits("/proc/" + std::to_string(p->pid) + "/limits");
        const std::string text((std::istreambuf_iterator<char>(limits)), {});
        EXPECT_NE(text.find("Max core file size        0                    0"), std::string::npos)
            << text;
    }
    sim_->set_stall(std::chrono::seconds(60));  // the next progress read never comes back
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const auto asked = std::chrono::steady_clock::now();
    // A service manager's SIGTERM here; Windows has no such signal, its console's Ctrl-C.
    kill(p->pid, under_wine() ? SIGINT : SIGTERM);
    EXPECT_EQ(p->exit_code(), 130) << p->output;
    // The bound is the logout's own (1.5 s) and the cut of the stalled read; a run that waited
    // for the portal took the stall's minute.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(15)) << p->output;
    sim_->set_stall(std::chrono::milliseconds(0));
}

TEST_F(Headless, TitlesFromThePortalCannotWriteEscapesToTheTerminal) {
    notice("5");
    auto state = sim_->state();
    state.courses[0].title += "\x1b]0;owned\x07\x1b[2J";
    sim_->set_state(state);
    auto p = run({"--kind", "required"});
    EXPECT_EQ(p->exit_code(), 0) << p->output;
    EXPECT_NE(p->output.find("正在播放：新时代党的建设总要求"), std::string::npos) << p->output;
    EXPECT_EQ(p->output.find('\x1b'), std::string::npos);
    EXPECT_EQ(p->output.find('\x07'), std::string::npos);
}

TEST_F(Headless, WithoutANoticeRecordTheBuiltInHostIsUsedAndNothingIsOpened) {
    // The notice service cannot be read: no portal host, and a download page that a server
    // must not hand to a desktop opener.
    std::ofstream(data_ + "/velmora.ini") << quick_study << "[portal]\nbuiltin_host = " << host_
                                          << "\n[notice]\nconnection = Driver=NoSuchDriver;\n";
    const std::string bin = dir_ + "/bin";
    std::filesystem::create_directories(bin);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\ntouch " << dir_ << "/opened\n";
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    auto p = run({"--kind", "required"}, "demo",
                 {"PATH=" + bin + ":" + std::string(std::getenv("PATH"))});
    ASSERT_TRUE(p->wait_for("正在播放：")) << p->output;
    EXPECT_NE(p->output.find("使用内置地址：" + host_), std::string::npos) << p->output;
    EXPECT_NE(p->output.find("下载页面："), std::string::npos) << p->output;
    kill(p->pid, SIGINT);
    EXPECT_EQ(p->exit_code(), 130);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/opened"));
}

TEST_F(Headless, NumbersDoNotFollowADecimalCommaLocale) {
    if (std::system("locale -a 2>/dev/null | grep -qix 'de_DE.utf-\\?8'") != 0) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup.sh generates it)";
    }
    notice("5");
    auto p = run({"--kind", "required"}, "demo", {"LC_ALL=de_DE.UTF-8"});
    EXPECT_EQ(p->exit_code(), 0) << p->output;
    // 12 required and 4.5 elective hours: "4.5" read as 4 gave 16, and 16.5 was written "16,5".
    EXPECT_NE(p->output.find("选修学时完成：4.5"), std::string::npos) << p->output;
    EXPECT_NE(p->output.find("总完成学时：16.5"), std::string::npos) << p->output;
    EXPECT_EQ(p->output.find(",5"), std::string::npos) << p->output;
}

// The Windows program has no launcher before it: it answers these itself. Here the headless
// program is asked directly, past the launcher that would answer first.
TEST_F(Headless, VersionAndHelpAreAnswered) {
    std::vector<std::string> direct = program();
    if (!under_wine()) {
        direct = {(std::filesystem::path(VELMORA_PROGRAM).parent_path() / "velmora-headless")
                      .string()};
    }
    auto with = [&](const char* arg) {
        auto command = direct;
        command.push_back(arg);
        return command;
    };
    Process version(with("--version"));
    EXPECT_EQ(version.exit_code(), 0);
    EXPECT_EQ(version.output.rfind("velmora ", 0), 0u) << version.output;
    Process help(with("--help"));
    EXPECT_EQ(help.exit_code(), 0);
    EXPECT_NE(help.output.find("--account NAME"), std::string::npos) << help.output;
}

TEST_F(Headless, BadArgumentsAndSettingsAreRefused) {
    auto no_kind = run({});
    EXPECT_EQ(no_kind->exit_code(), 2);
    std::ofstream(data_ + "/velmora.ini") << "[portal]\nbuiltin_hots = x\n";
    auto bad_ini = run({"--kind", "required"});
    EXPECT_EQ(bad_ini->exit_code(), 2);
    EXPECT_NE(bad_ini->output.find("velmora.ini line 2"), std::string::npos) << bad_ini->output;
}

// systemd names an instance of a non-ASCII account with escapes ("\xe5\xbc\xa0"); %i is that
// escaped name, %I the name itself.
TEST(UserUnit, GivesTheProgramTheAccountAsTyped) {
    const std::string account = "张三";
    std::string escaped;
    for (unsigned char c : account) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        escaped += c < 0x80 ? std::string(1, static_cast<char>(c)) : hex;
    }
    if (std::system("command -v systemd-escape >/dev/null 2>&1") == 0) {
        FILE* p = popen(("systemd-escape '" + account + "'").c_str(), "r");
        char line[256] = {};
        ASSERT_NE(fgets(line, sizeof line, p), nullptr);
        pclose(p);
        EXPECT_EQ(std::string(line), escaped + "\n") << "escaped as systemd does";
    }
    std::ifstream unit(std::string(VELMORA_SOURCE_DIR) +
                       "/resources/packaging/velmora-headless@.service");
    std::string exec, environment_file;
    for (std::string line; std::getline(unit, line);) {
        if (line.starts_with("ExecStart=")) {
            exec = line;
        } else if (line.starts_with("EnvironmentFile=")) {
            environment_file = line;
        }
    }
    auto expand = [&](std::string text) {
        for (const auto& [specifier, value] :
             {std::pair<std::string, std::string>{"%I", account}, {"%i", escaped},
              {"%h", "/home/u"}}) {
            for (size_t at = text.find(specifier); at != std::string::npos;
                 at = text.find(specifier, at + value.size())) {
                text.replace(at, specifier.size(), value);
            }
        }
        return text;
    };
    EXPECT_NE(expand(exec).find(" --account " + account + " "), std::string::npos) << exec;
    EXPECT_EQ(expand(environment_file), "EnvironmentFile=-/home/u/.config/velmora/" + account + ".conf");
}

// The run-end table is the one source: the user unit's restart rule and the manual page's
// exit codes follow it, and --help prints it.
TEST(RunEnds, TheUnitTheManualPageAndTheHelpFollowTheTable) {
    auto read = [](const std::string& path) {
        std::ifstream in(std::string(VELMORA_SOURCE_DIR) + path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string unit = read("/resources/packaging/velmora-headless@.service");
    std::set<int> prevented;
    {
        const std::string key = "\nRestartPreventExitStatus=";
        const size_t at = unit.find(key);
        ASSERT_NE(at, std::string::npos);
        const size_t from = at + key.size();
        std::istringstream codes(unit.substr(from, unit.find('\n', from) - from));
        for (int code = 0; codes >> code;) {
            prevented.insert(code);
        }
    }
    std::set<int> expected;
    for (const auto& row : run_ends) {
        // A unit restarts after seconds: what only the user, or an hour, can mend is not retried.
        if (row.restart == Restart::never || row.restart == Restart::after_an_hour) {
            expected.insert(row.code);
        }
    }
    EXPECT_EQ(prevented, expected);

    const std::string manual = read("/resources/packaging/velmora.1");
    const size_t section = manual.find(".SH EXIT STATUS");
    ASSERT_NE(section, std::string::npos);
    const std::string exit_status = manual.substr(section, manual.find(".SH", section + 4) - section);
    Process help({VELMORA_PROGRAM, "--help"});
    EXPECT_EQ(help.exit_code(), 0);
    for (const auto& row : run_ends) {
        EXPECT_NE(exit_status.find(".B " + std::to_string(row.code) + "\n"), std::string::npos)
            << "the manual page lacks exit code " << row.code;
        EXPECT_NE(exit_status.find(std::string(row.reason)), std::string::npos) << row.reason;
        EXPECT_NE(help.output.find(std::string(row.reason)), std::string::npos) << row.reason;
    }
}

// velmora.ini's keys are one table: the README's example and the manual page list each.
TEST(Settings, TheReadmeAndTheManualPageListEveryKey) {
    auto read = [](const std::string& path) {
        std::ifstream in(std::string(VELMORA_SOURCE_DIR) + path);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string readme = read("/README.md");
    const std::string manual = read("/resources/packaging/velmora.1");
    const size_t example = readme.find("\n[portal]\n");
    ASSERT_NE(example, std::string::npos);
    for (const auto& row : setting_rows()) {
        const std::string section = "\n[" + std::string(row.section) + "]\n";
        const size_t at = readme.find(section, example);
        ASSERT_NE(at, std::string::npos) << section;
        const size_t end = readme.find("\n[", at + 1);
        const std::string keys = readme.substr(at, end == std::string::npos ? end : end - at);
        std::string line = "\n" + std::string(row.key) + " = " + row.default_text;
        EXPECT_NE(keys.find(line), std::string::npos) << "README lacks " << line.substr(1);
        EXPECT_NE(manual.find(".BR " + std::string(row.key)), std::string::npos)
            << "the manual page lacks " << row.key;
    }
}

TEST(Velmora, HelpAndVersionWorkWithoutADisplay) {
    const std::vector<std::string> no_display = {"DISPLAY=", "WAYLAND_DISPLAY="};
    Process version({VELMORA_PROGRAM, "--version"}, no_display);
    EXPECT_EQ(version.exit_code(), 0);
    EXPECT_EQ(version.output.rfind("velmora ", 0), 0u) << version.output;
    Process help({VELMORA_PROGRAM, "--help"}, no_display);
    EXPECT_EQ(help.exit_code(), 0);
    for (const auto& row : options) {
        EXPECT_NE(help.output.find(std::string(row.name)), std::string::npos) << row.name;
    }
    // An option the table does not know is refused, display or not, whatever else is given.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--anything"}, {"--data-dir", "/tmp", "--bogus"},
          {"--headless", "--kind", "required", "--nope"}, {"-style", "fusion", "--nope"}}) {
        std::vector<std::string> command = {VELMORA_PROGRAM};
        command.insert(command.end(), args.begin(), args.end());
        Process p(command);
        EXPECT_EQ(p.exit_code(), 2) << args.back();
        EXPECT_NE(p.output.find("unknown option " + args.back()), std::string::npos) << p.output;
    }
}

}  // namespace
}  // namespace velmora::test

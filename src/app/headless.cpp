#include "app/headless.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/path_text.h"
#include "app/console_view.h"
#include "app/headless_arguments.h"
#include "run/run_connection.h"
#include "run/study_run.h"
#include "app/terminal.h"
#include "app/termination.h"
#include "base/log.h"
#include "base/numbers.h"
#include "base/options.h"
#include "base/program_folder.h"
#include "base/run_end_words.h"
#include "base/run_ends.h"
#include "ledger/history_text.h"
#include "ledger/study_ledger.h"
#include "maker/notice_record.h"
#include "platform/data_folder.h"
#include "platform/system_power.h"
#include "push/push_listener.h"
#include "settings/app_settings.h"
#include "settings/launcher_settings.h"
#include "settings/saved_accounts.h"
#include "study/engine_thread.h"
#include "study/main_window_presenter.h"
#include "version.h"
#include "web/http_client.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

constexpr int exit_usage = run_end(RunEnd::bad_settings).code;

// The headless options, from the one table the launcher's --help prints too.
std::string usage_text() {
    std::string text =
        "usage: velmora --headless --data-dir DIR --account NAME --kind required|elective\n"
        "               [--stop RULE] [--hours HH:MM-HH:MM[,...]] [--answer yes|no]\n"
        "               [--status text|json]\n";
    for (const auto& row : options) {
        if (row.part == OptionPart::headless || row.name == "--data-dir") {
            std::string left =
                std::string(row.name) + (row.value.empty() ? "" : " ") + std::string(row.value);
            left.resize(std::max<size_t>(left.size(), 16), ' ');  // as --help sets them
            text += "  " + left + " " + std::string(row.help) + "\n";
        }
    }
    return text;
}

// How long a run stopped through its input has to end (its logout and last words) before it
// ends without waiting: far beyond the logout's own bound, so only a stop that hangs meets it.
constexpr std::chrono::seconds input_stop_bound{30};

// The bound, or VELMORA_STOP_BOUND_MS: tests make it shorter than a logout.
std::chrono::milliseconds stop_bound() {
    const auto text = environment_text("VELMORA_STOP_BOUND_MS");
    const long long ms = text ? leading_integer(*text) : 0;
    return ms > 0 ? std::chrono::milliseconds(ms) : std::chrono::milliseconds(input_stop_bound);
}

// velmora.ini of the folder; false, with the file's problem said, when it cannot be used.
bool settings_or_say(const std::filesystem::path& data_dir, AppSettings& app) {
    try {
        app = load_app_settings(data_dir);
        return true;
    } catch (const SettingsError& e) {
        std::fprintf(stderr, "velmora: %s\n", e.what());
        return false;
    }
}

// velmora --test-push [--data-dir DIR]: one test notice to every target, each one's result.
int test_push(int argc, char** argv) {
    std::filesystem::path data_dir = default_data_folder();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data-dir" && i + 1 < argc) {
            data_dir = path_from_utf8(argv[++i]);
        } else if (arg != "--test-push") {
            std::fprintf(stderr, "velmora: --test-push takes only --data-dir\n");
            return exit_usage;
        }
    }
    AppSettings app;
    if (!settings_or_say(data_dir, app)) {
        return exit_usage;
    }
    if (!app.push.any_target()) {
        std::printf("velmora.ini 的 [push] 没有设置推送目标（%s）\n",
                    utf8_of(data_dir / "velmora.ini").c_str());
        return exit_usage;
    }
    int failed = 0;
    for (const PushResult& result : send_test_notice(app.push)) {
        std::printf("%s\n", result_line(result).c_str());
        failed += result.ok ? 0 : 1;
    }
    // 0: every target took it; 1: some did not.
    return failed == 0 ? 0 : 1;
}

// velmora --history: the study record of the data folder, as a table, CSV or JSON lines.
int print_history(int argc, char** argv) {
    std::filesystem::path data_dir = default_data_folder();
    std::string account;
    long days = 30;
    HistoryFormat format = HistoryFormat::table;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--history") {
            continue;
        } else if (arg == "--data-dir" && has_value) {
            data_dir = path_from_utf8(argv[++i]);
        } else if (arg == "--account" && has_value) {
            account = argv[++i];
        } else if (arg == "--days" && has_value) {
            days = std::strtol(argv[++i], nullptr, 10);
            if (days < 1 || days > 36600) {
                std::fprintf(stderr, "velmora: --days takes a number of days from 1\n");
                return exit_usage;
            }
        } else if (arg == "--format" && has_value) {
            const std::string f = argv[++i];
            if (f == "table" || f == "csv" || f == "json") {
                format = f == "csv"    ? HistoryFormat::csv
                         : f == "json" ? HistoryFormat::json
                                       : HistoryFormat::table;
            } else {
                std::fprintf(stderr, "velmora: --format takes table, csv or json\n");
                return exit_usage;
            }
        } else {
            std::fprintf(stderr,
                         "velmora: --history takes --data-dir, --account, --days and --format\n");
            return exit_usage;
        }
    }
    AppSettings app;
    if (!settings_or_say(data_dir, app)) {
        return exit_usage;
    }
    const auto file = data_dir / StudyLedger::file_name();
    if (!std::filesystem::exists(file)) {
        if (format == HistoryFormat::table) {
            std::printf("还没有学习记录（%s）\n", utf8_of(file).c_str());
        }
        return 0;
    }
    StudyLedger ledger(file, app.portal_utc_offset);
    if (!ledger.usable()) {
        return 1;
    }
    const std::string from =
        ledger.portal_day(std::chrono::system_clock::now() - std::chrono::days(days - 1));
    std::fputs(history_text(ledger.days(account, from), ledger.sessions(account, from), format,
                            app.portal_utc_offset)
                   .c_str(),
               stdout);
    return 0;
}

// What is answered without a run, wherever it stands among the arguments; nullopt for a run.
std::optional<int> answered_at_once(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--test-push") {
            return test_push(argc, argv);
        }
        if (arg == "--history") {
            return print_history(argc, argv);
        }
        // Asked of the program itself where no launcher stands before it (Windows).
        if (arg == "--help") {
            std::fputs(usage_text().c_str(), stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("velmora %s\n", program_version);
            return 0;
        }
    }
    return std::nullopt;
}

// The notice record gives the portal host and the study clock's period; what its read has to
// say goes to the console.
void read_notice(RunConnection& connection, const AppSettings& app, ConsoleView& view) {
    NoticeRecord notice;
    notice.download_address = app.download_address;
    connection.read_notice(
        notice,
        {[&view](const std::string& message) { view.say("错误：" + gbk_to_utf8(message)); },
         // A server has no desktop to open a page on: the address is printed instead.
         [&view](const std::string& address) { view.say("下载页面：" + gbk_to_utf8(address)); }});
    connection.set_notice(std::move(notice));
    bool fell_back = false;
    connection.portal_hosts(fell_back);
    if (fell_back) {
        view.say("通知服务没有给出门户网站地址，使用内置地址：" + app.builtin_host);
    }
    const NoticeRecord& record = connection.notice();
    if (newer_version_offered(program_version, record.version)) {
        view.say("已出新版本：" + gbk_to_utf8(record.version) + "  下载：" +
                 gbk_to_utf8(record.download_address));
    }
}

// How the run ends: the first end to arrive, from whichever thread; the main thread waits
// for it.
class RunEnding {
public:
    void end_with(RunEnd end) {
        std::lock_guard lock(mutex_);
        if (!ending_) {
            ending_ = true;
            ended_as_ = end;
            ended_.notify_all();
        }
    }
    RunEnd wait() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return ending_; });
        return ended_as_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    RunEnd ended_as_ = RunEnd::interrupted;
    bool ending_ = false;
};

// A run on the console once its arguments and velmora.ini are read: the account's password,
// the connection opened for it, and the study until the run ends.
class HeadlessRun {
public:
    HeadlessRun(const HeadlessArguments& given, const AppSettings& app, ConsoleView& view,
                RunConnection& connection);
    // The exit code.
    int log_in_and_study();

private:
    std::string find_password() const;
    int study(const std::string& password);
    void hook_up(StudyRun& run, RunEnding& ending);
    RunEnd study_till_the_end(StudyRun& run, RunEnding& ending,
                              std::optional<InputStop>& input_stop, const std::string& password,
                              bool& logged_out);

    const HeadlessArguments& given_;
    const AppSettings& app_;
    ConsoleView& view_;
    RunConnection& connection_;
    const std::string account_;  // GBK
    SavedAccounts accounts_;
    int selection_ = -1;  // the account's saved entry, -1 when it has none
};

HeadlessRun::HeadlessRun(const HeadlessArguments& given, const AppSettings& app,
                         ConsoleView& view, RunConnection& connection)
    : given_(given),
      app_(app),
      view_(view),
      connection_(connection),
      account_(utf8_to_gbk(given.account)),
      accounts_(connection.data_dir() / path_from_utf8(gbk_to_utf8(SavedAccounts::file_name())),
                app.password_encoding) {
    accounts_.load();
    selection_ = accounts_.find(account_);
}

// The password: saved with the account, else the environment, else asked (GBK); empty when
// there is none.
std::string HeadlessRun::find_password() const {
    std::string password =
        selection_ >= 0 ? accounts_.entries()[static_cast<size_t>(selection_)].password : "";
    if (password.empty()) {
        if (const auto env = environment_text("VELMORA_PASSWORD")) {
            password = utf8_to_gbk(*env);
        } else if (!given_.json) {
            // A program watching the status stream has no one at the terminal to ask.
            password = utf8_to_gbk(password_from_terminal(given_.account));
        }
    }
    return password;
}

int HeadlessRun::log_in_and_study() {
    const std::string password = find_password();
    if (password.empty()) {
        std::fprintf(stderr, "velmora: no password for %s (saved, VELMORA_PASSWORD or terminal)\n",
                     given_.account.c_str());
        view_.say("没有密码：帐号没有保存密码");
        view_.finish(exit_usage, std::string(run_end(RunEnd::no_password).reason));
        return exit_usage;
    }
    KeepAwake keep_awake;
    connection_.open();
    connection_.jar().begin_account(account_);
    connection_.connect();  // a missing host was said with the notice record
    return study(password);
}

int HeadlessRun::study(const std::string& password) {
    // Made before the run, whose engine thread may tell it until it stops.
    RunEnding ending;
    // The run: the study record, push notices, the fan-out and the engine thread. The state
    // fans out to the presenter (the text lines, in the window's words) and to the view
    // itself (the JSON lines).
    MainWindowPresenter presenter(view_);
    StudyRun run(app_, connection_, view_, given_.account);
    run.events().subscribe(presenter);
    run.events().subscribe(view_);
    hook_up(run, ending);
    // Ctrl-C and a polite kill log out before the program ends. Requests under way end at
    // once: a stalled portal must not hold the end (the logout is still sent, bounded).
    TerminationSignals interrupted([this, &ending] {
        view_.say("已中断");
        connection_.http().close();
        ending.end_with(RunEnd::interrupted);
    });
    if (!interrupted.catching()) {
        return 1;
    }
    // The supervisor's stop, the same on every system: a line, or the pipe's end when the
    // supervisor is gone however it went. Kept to the end of the run: its bound covers the
    // logout and the last words.
    std::optional<InputStop> input_stop;
    if (given_.stop_on_input) {
        input_stop.emplace(
            [this, &ending] {
                view_.say("收到停止：退出登录后结束");
                connection_.http().close();
                ending.end_with(RunEnd::interrupted);
            },
            stop_bound(), run_end(RunEnd::interrupted).code);
    }
    bool logged_out = false;
    const RunEnd ended_as = study_till_the_end(run, ending, input_stop, password, logged_out);
    if (logged_out) {
        view_.say("已退出登录");
    }
    const int code = run_end(ended_as).code;
    view_.finish(code, std::string(run_end(ended_as).reason));
    run.events().unsubscribe(presenter);
    run.events().unsubscribe(view_);
    run.ended("学习结束：" + run_end_words(ended_as));
    return code;  // the sender flushes as it goes
}

// The engine's hooks and the console's: the login remembered in the saved accounts, and
// every end told to `ending`.
void HeadlessRun::hook_up(StudyRun& run, RunEnding& ending) {
    StudyEngineDeps& deps = run.deps();
    deps.remember = [this](PortalSession& session) {
        const std::string shown = accounts_.remember(selection_, session);
        if (!shown.empty()) {
            view_.set_account_text(shown);
        }
    };
    deps.tunables.give_up_after = app_.give_up_after;
    deps.on_given_up = [this, &ending](GiveUp why) {
        switch (why) {
            case GiveUp::portal_unreachable:
                view_.say("门户网站无法使用，程序结束（velmora.ini 的 [portal] give_up_minutes）");
                ending.end_with(RunEnd::portal_unreachable);
                break;
            case GiveUp::page_not_understood:
                view_.say(
                    "门户网站的页面无法识别，程序结束（velmora.ini 的 [portal] give_up_minutes）");
                ending.end_with(RunEnd::page_not_understood);
                break;
            case GiveUp::courses_set_aside:
                view_.say("剩下的课程都无法打开，程序结束");
                ending.end_with(RunEnd::courses_set_aside);
                break;
        }
    };
    deps.on_nothing_to_play = [this, &ending] {
        view_.say("没有可以播放的课程了");
        ending.end_with(RunEnd::nothing_left);
    };
    view_.on_end = [&ending](int) { ending.end_with(RunEnd::stop_rule); };
    // The supervisor that reads the status stream is gone (killed, however): the run logs
    // out and ends instead of dying of the broken pipe at its next line.
    view_.on_output_lost = [&ending] {
        log_warning("the status output's reader is gone; logging out and ending");
        ending.end_with(RunEnd::interrupted);
    };
    view_.on_login_failed = [&ending] { ending.end_with(RunEnd::login_refused); };
}

// Logs in and studies until the first end; then stops the engine, which logs out unless the
// login was refused. The end, and in `logged_out` whether the stop logged out.
RunEnd HeadlessRun::study_till_the_end(StudyRun& run, RunEnding& ending,
                                       std::optional<InputStop>& input_stop,
                                       const std::string& password, bool& logged_out) {
    run.start(given_.study);
    EngineThread& engine = run.engine();
    engine.post([account = account_, password](StudyEngine& e) { e.log_in(account, password); });
    const RunEnd ended_as = ending.wait();
    // A second signal ends the program the hard way, should the polite end hang. Not a
    // copy's: its supervisor's death may send it SIGTERM more than once (once for each of
    // the supervisor's threads that ends), and its input's bound ends a hanging end.
    if (!input_stop) {
        TerminationSignals::release();
    } else {
        input_stop->stop_calling();  // a stop line after the end says nothing
    }
    // Stopped before the logout, so no tick logs in again; an engine that ended itself
    // has logged out already, and a failed login has nothing to log out of.
    const bool refused = ended_as == RunEnd::login_refused;
    engine.run_and_wait([refused, &logged_out](StudyEngine& e) { logged_out = e.stop(!refused); });
    run.stop_engine();
    // The view outlives `ending`, which its hooks hold.
    view_.on_end = nullptr;
    view_.on_output_lost = nullptr;
    view_.on_login_failed = nullptr;
    return ended_as;
}

}  // namespace

int run_headless(int argc, char** argv) {
    if (const auto answered = answered_at_once(argc, argv)) {
        return *answered;
    }
    ArgumentsRead command_line = read_headless_arguments(argc, argv);
    if (!command_line.arguments) {
        std::fprintf(stderr, "velmora: %s\n%s", command_line.problem.c_str(),
                     usage_text().c_str());
        return command_line.exit_code;
    }
    HeadlessArguments& given = *command_line.arguments;
    const std::filesystem::path data_dir = path_from_utf8(given.data_dir);
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    AppSettings app;
    if (!settings_or_say(data_dir, app)) {
        return exit_usage;
    }
    if (!given.hours_given()) {
        given.study.study_hours = app.study_hours;
    }
    // A write to a pipe nobody reads fails instead of ending the program (the view says so).
    ignore_broken_pipes();
    ConsoleView view(stdout, given.answer_yes,
                     given.json ? ConsoleView::Output::json : ConsoleView::Output::text);
    view.set_account(given.account);
    if (given.kind == "elective" && given.stop != "none") {
        view.say("注意：学习选修课时不使用关闭规则（--stop 被忽略）");
    }
    // Opened only once there is a password: a run without one takes no instance.
    RunConnection connection(app, data_dir);
    read_notice(connection, app, view);
    HeadlessRun run(given, app, view, connection);
    return run.log_in_and_study();
}

}  // namespace velmora

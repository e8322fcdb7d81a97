#include "app/headless.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "base/path_text.h"
#include "app/console_view.h"
#include "run/front_end.h"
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
#include "platform/instance_lock.h"
#include "platform/system_power.h"
#include "portal/portal_connection.h"
#include "push/push_listener.h"
#include "settings/app_settings.h"
#include "settings/launcher_settings.h"
#include "settings/saved_accounts.h"
#include "study/engine_thread.h"
#include "study/main_window_presenter.h"
#include "version.h"
#include "web/cookie_jar.h"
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

struct Options {
    std::string data_dir;
    std::string account;  // UTF-8 as typed
    std::string kind;
    std::string stop = "none";
    std::string hours;  // empty: velmora.ini's
    bool answer_yes = false;
    bool json = false;  // --status json: one JSON object a line
    bool stop_on_input = false;  // a line on standard input, or its end, ends the run
};

std::optional<Options> parse(int argc, char** argv, std::string& problem) {
    Options o;
    o.data_dir = utf8_of(headless_data_folder());
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                problem = arg + " needs a value";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        std::optional<std::string> v;
        if (arg == "--headless") {
            continue;
        } else if (arg == "--stop-on-input") {
            o.stop_on_input = true;
        } else if (arg == "--data-dir" && (v = value())) {
            o.data_dir = *v;
        } else if (arg == "--account" && (v = value())) {
            o.account = *v;
        } else if (arg == "--kind" && (v = value())) {
            o.kind = *v;
        } else if (arg == "--stop" && (v = value())) {
            o.stop = *v;
        } else if (arg == "--hours" && (v = value())) {
            o.hours = *v;
        } else if (arg == "--status" && (v = value())) {
            if (*v != "text" && *v != "json") {
                problem = "--status takes text or json";
                return std::nullopt;
            }
            o.json = *v == "json";
        } else if (arg == "--answer" && (v = value())) {
            if (*v != "yes" && *v != "no") {
                problem = "--answer takes yes or no";
                return std::nullopt;
            }
            o.answer_yes = *v == "yes";
        } else {
            if (problem.empty()) {
                problem = "unknown argument " + arg;
            }
            return std::nullopt;
        }
    }
    if (o.data_dir.empty() || o.account.empty() || (o.kind != "required" && o.kind != "elective")) {
        problem = "--data-dir, --account and --kind required|elective are needed";
        return std::nullopt;
    }
    return o;
}

// The launcher's choices as the command line gives them, made into study settings as the
// launcher's start button makes them.
std::optional<StudySettings> study_settings(const Options& o, std::string& problem) {
    LauncherState choice;
    choice.radio[required_courses] = o.kind == "required";
    choice.radio[elective_courses] = o.kind == "elective";
    const std::string& stop = o.stop;
    if (stop == "daily-close") {
        choice.radio[daily_close] = true;
    } else if (stop == "daily-shutdown") {
        choice.radio[daily_shut_down] = true;
    } else if (stop == "daily-wait") {
        choice.radio[daily_wait] = true;
    } else if (stop.starts_with("total-close:")) {
        choice.radio[total_close] = true;
        choice.edit[close_hours_box] = stop.substr(12);
    } else if (stop.starts_with("total-shutdown:")) {
        choice.radio[total_shut_down] = true;
        choice.edit[shut_down_hours_box] = stop.substr(15);
    } else if (stop != "none") {
        problem = "unknown --stop rule " + stop;
        return std::nullopt;
    }
    if (!stop_hours_usable(choice)) {
        problem =
            "the hours of --stop must be a number from 1 to " + std::to_string(max_stop_hours);
        return std::nullopt;
    }
    choice.edit[study_hours_box] = o.hours;
    if (!study_hours_usable(choice)) {
        problem = "--hours takes times of day such as 08:00-22:00, several joined by commas";
        return std::nullopt;
    }
    return study_settings_from(choice);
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

}  // namespace

int run_headless(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--test-push") {
            return test_push(argc, argv);
        }
        if (std::string(argv[i]) == "--history") {
            return print_history(argc, argv);
        }
        // Asked of the program itself where no launcher stands before it (Windows).
        if (std::string(argv[i]) == "--help") {
            std::fputs(usage_text().c_str(), stdout);
            return 0;
        }
        if (std::string(argv[i]) == "--version") {
            std::printf("velmora %s\n", program_version);
            return 0;
        }
    }
    std::string problem;
    const auto given = parse(argc, argv, problem);
    if (!given) {
        std::fprintf(stderr, "velmora: %s\n%s", problem.c_str(), usage_text().c_str());
        return exit_usage;
    }
    auto settings = study_settings(*given, problem);
    if (!settings) {
        std::fprintf(stderr, "velmora: %s\n%s", problem.c_str(), usage_text().c_str());
        return exit_usage;
    }
    const std::filesystem::path data_dir = path_from_utf8(given->data_dir);
    std::error_code ec;
    std::filesystem::create_directories(data_dir, ec);
    AppSettings app;
    try {
        app = load_app_settings(data_dir);
    } catch (const SettingsError& e) {
        std::fprintf(stderr, "velmora: %s\n", e.what());
        return exit_usage;
    }

    if (given->hours.find_first_not_of(" \t") == std::string::npos) {
        settings->study_hours = app.study_hours;
    }

    // A write to a pipe nobody reads fails instead of ending the program (the view says so).
    ignore_broken_pipes();
    ConsoleView view(stdout, given->answer_yes,
                     given->json ? ConsoleView::Output::json : ConsoleView::Output::text);
    view.set_account(given->account);
    if (given->kind == "elective" && given->stop != "none") {
        view.say("注意：学习选修课时不使用关闭规则（--stop 被忽略）");
    }

    // The notice record gives the portal host and the study clock's period.
    NoticeRecord notice;
    notice.download_address = app.download_address;
    const std::string connection = notice_connection_for(app, data_dir);
    read_notice_record(
        notice, connection, app.download_address,
        {[&](const std::string& message) { view.say("错误：" + gbk_to_utf8(message)); },
         // A server has no desktop to open a page on: the address is printed instead.
         [&](const std::string& address) { view.say("下载页面：" + gbk_to_utf8(address)); }});
    bool fell_back = false;
    const PortalHosts hosts = portal_hosts_for(app, notice, fell_back);
    if (fell_back) {
        view.say("通知服务没有给出门户网站地址，使用内置地址：" + app.builtin_host);
    }
    if (newer_version_offered(program_version, notice.version)) {
        view.say("已出新版本：" + gbk_to_utf8(notice.version) + "  下载：" +
                 gbk_to_utf8(notice.download_address));
    }

    // The password: saved with the account, else the environment, else asked.
    const std::string account = utf8_to_gbk(given->account);
    SavedAccounts accounts(data_dir / path_from_utf8(gbk_to_utf8(SavedAccounts::file_name())),
                           app.password_encoding);
    accounts.load();
    const int selection = accounts.find(account);
    std::string password =
        selection >= 0 ? accounts.entries()[static_cast<size_t>(selection)].password : "";
    if (password.empty()) {
        if (const auto env = environment_text("VELMORA_PASSWORD")) {
            password = utf8_to_gbk(*env);
        } else if (!given->json) {
            // A program watching the status stream has no one at the terminal to ask.
            password = utf8_to_gbk(password_from_terminal(given->account));
        }
    }
    if (password.empty()) {
        std::fprintf(stderr, "velmora: no password for %s (saved, VELMORA_PASSWORD or terminal)\n",
                     given->account.c_str());
        view.say("没有密码：帐号没有保存密码");
        view.finish(exit_usage, std::string(run_end(RunEnd::no_password).reason));
        return exit_usage;
    }

    KeepAwake keep_awake;
    // Copies side by side, each with another account, keep their cookies apart.
    const InstanceCookies instance = take_instance("Velmora");
    CookieJar jar(instance.cookie_folder);
    jar.begin_account(account);
    HttpClient http(jar, http_options_for(app));
    PortalConnection portal(http, hosts);

    // The run: the study record, push notices, the fan-out and the engine thread. The state
    // fans out to the presenter (the text lines, in the window's words) and to the view
    // itself (the JSON lines).
    // How the run ends: the first end to arrive, from whichever thread; the main thread
    // waits for it. Made before the run, whose engine thread may tell it until it stops.
    std::mutex end_mutex;
    std::condition_variable ended;
    RunEnd ended_as = RunEnd::interrupted;
    bool ending = false;
    auto end_with = [&](RunEnd end) {
        std::lock_guard lock(end_mutex);
        if (!ending) {
            ending = true;
            ended_as = end;
            ended.notify_all();
        }
    };
    MainWindowPresenter presenter(view);
    StudyRun run(app, notice, portal, view, data_dir, given->account);
    run.events().subscribe(presenter);
    run.events().subscribe(view);
    StudyEngineDeps& deps = run.deps();
    deps.remember = [&](PortalSession& session) {
        const std::string shown = accounts.remember(selection, session);
        if (!shown.empty()) {
            view.set_account_text(shown);
        }
    };
    deps.give_up_after = app.give_up_after;
    deps.on_given_up = [&](GiveUp why) {
        switch (why) {
            case GiveUp::portal_unreachable:
                view.say("门户网站无法使用，程序结束（velmora.ini 的 [portal] give_up_minutes）");
                end_with(RunEnd::portal_unreachable);
                break;
            case GiveUp::page_not_understood:
                view.say(
                    "门户网站的页面无法识别，程序结束（velmora.ini 的 [portal] give_up_minutes）");
                end_with(RunEnd::page_not_understood);
                break;
            case GiveUp::courses_set_aside:
                view.say("剩下的课程都无法打开，程序结束");
                end_with(RunEnd::courses_set_aside);
                break;
        }
    };
    deps.on_nothing_to_play = [&] {
        view.say("没有可以播放的课程了");
        end_with(RunEnd::nothing_left);
    };
    view.on_end = [&](int) { end_with(RunEnd::stop_rule); };
    // The supervisor that reads the status stream is gone (killed, however): the run logs
    // out and ends instead of dying of the broken pipe at its next line.
    view.on_output_lost = [&] {
        log_warning("the status output's reader is gone; logging out and ending");
        end_with(RunEnd::interrupted);
    };
    view.on_login_failed = [&] { end_with(RunEnd::login_refused); };

    // Ctrl-C and a polite kill log out before the program ends. Requests under way end at
    // once: a stalled portal must not hold the end (the logout is still sent, bounded).
    TerminationSignals interrupted([&] {
        view.say("已中断");
        http.close();
        end_with(RunEnd::interrupted);
    });
    if (!interrupted.catching()) {
        return 1;
    }
    // The supervisor's stop, the same on every system: a line, or the pipe's end when the
    // supervisor is gone however it went. Kept to the end of the run: its bound covers the
    // logout and the last words.
    std::optional<InputStop> input_stop;
    if (given->stop_on_input) {
        input_stop.emplace(
            [&] {
                view.say("收到停止：退出登录后结束");
                http.close();
                end_with(RunEnd::interrupted);
            },
            stop_bound(), run_end(RunEnd::interrupted).code);
    }

    int code = 0;
    bool logged_out = false;
    {
        run.start(*settings);
        EngineThread& engine = run.engine();
        engine.post([account, password](StudyEngine& e) { e.log_in(account, password); });
        {
            std::unique_lock lock(end_mutex);
            ended.wait(lock, [&] { return ending; });
            code = run_end(ended_as).code;
        }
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
        const bool refused = ending && ended_as == RunEnd::login_refused;
        engine.run_and_wait(
            [refused, &logged_out](StudyEngine& e) { logged_out = e.stop(!refused); });
        run.stop_engine();
    }
    if (logged_out) {
        view.say("已退出登录");
    }
    view.finish(code, std::string(run_end(ended_as).reason));
    run.events().unsubscribe(presenter);
    run.events().unsubscribe(view);
    run.ended("学习结束：" + run_end_words(ended_as));
    return code;  // the sender flushes as it goes
}

}  // namespace velmora

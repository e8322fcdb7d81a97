#include "app/desktop_program.h"
#include "base/path_text.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QProcess>

#include "run/study_run.h"
#include "base/log.h"
#include "base/program_folder.h"
#include "gui/dialogs.h"
#include "gui/text_bridge.h"
#include "maker/announcement.h"
#include "platform/shell_open.h"
#include "portal/comments.h"
#include "portal/login.h"
#include "settings/launcher_settings.h"
#include "version.h"
#include "web/text_codec.h"
#include "gui/history_window.h"
#include "gui/push_dialog.h"
#include "gui/window_placement.h"

namespace velmora {
namespace {

// The program and the account in the title; what happened is the body.
QString notification_title(const QString& account) {
    return account.isEmpty() ? QStringLiteral("Velmora学习助手")
                             : QStringLiteral("Velmora学习助手 · ") + account;
}

// Runs `job` on the GUI thread, later; dropped when the program has no event loop left.
template <class Job>
void on_gui_thread(Job job) {
    QMetaObject::invokeMethod(qApp, std::move(job), Qt::QueuedConnection);
}

}  // namespace

DesktopProgram::DesktopProgram(std::filesystem::path data_dir, AppSettings settings)
    : data_dir_(std::move(data_dir)),
      settings_(std::move(settings)),
      connection_(settings_, data_dir_, RunConnection::Opening::at_once) {
    // Only end() ends the program: closing the reflection or download window while the main
    // window sits in the tray must not.
    QApplication::setQuitOnLastWindowClosed(false);
    catch_termination();
}

DesktopProgram::~DesktopProgram() {
    if (!shut_down_) {
        shut_down();  // made and used without run(): the engine still has to stop first
    }
    // The start-up thread, joined first, must not wait on a stalled portal.
    connection_.http().close();
    terminated_.reset();
    Dialogs::set_closing(false);  // for a program made after this one in the same process
}

void DesktopProgram::catch_termination() {
    // The signal is heard on a thread of its own; the end is the GUI thread's.
    terminated_ = std::make_unique<TerminationSignals>([this] {
        later([this] {
            log_info("asked to end: logging out, then ending");
            end(0);
        });
    });
}

int DesktopProgram::run() {
    LauncherWindow::Hooks hooks;
    hooks.start = [this](const StudySettings& study) { start(study); };
    hooks.open_download_window = [this] { open_download_window(); };
    hooks.open_push_settings = [this] { open_push_settings(launcher_.get()); };
    hooks.open_accounts_window = [this] {
        // A program of its own, as `velmora --accounts`: it outlives this launcher.
        const QString program = QString::fromStdString(program_file(ProgramPart::desktop));
        if (!QProcess::startDetached(program, {QStringLiteral("--accounts"),
                                               QStringLiteral("--data-dir"),
                                               QString::fromStdString(utf8_of(data_dir_))})) {
            Dialogs::error(launcher_.get(), QStringLiteral("无法打开多帐号窗口：") + program);
        }
    };
    hooks.quit = [this] { end(0); };
    launcher_.reset(new LauncherWindow(data_dir_ / path_from_utf8(gbk_to_utf8(settings_file_name())), hooks));
    launcher_->set_ready(false);
    launcher_->set_default_study_hours(settings_.study_hours);
    place_on_screen(launcher_.get());
    launcher_->show();
    // The notice record and the announcement page are read off the GUI thread; the start
    // button waits for them, since they give the portal host.
    startup_ = std::jthread([this] { read_notices(); });

    const int code = QApplication::exec();
    shut_down();
    return code;
}

void DesktopProgram::read_notices() {
    NoticeRecord record;
    NoticeReadHooks hooks{
        [](const std::string& message) {
            on_gui_thread([m = from_gbk(message)] { Dialogs::error(nullptr, m); });
        },
        [](const std::string& address) { shell_open(address); }};
    connection_.read_notice(record, hooks);
    read_announcement_page(connection_.http(), settings_.announcement_address, "Velmora", record);
    connection_.read_notice(record, hooks);
    later([this, record] { notices_read(record); });
}

void DesktopProgram::notices_read(NoticeRecord record) {
    if (ending_) {
        return;
    }
    if (record.download_address.empty()) {
        record.download_address = settings_.download_address;
    }
    connection_.set_notice(std::move(record));
    ready_ = true;
    if (!launcher_) {
        return;
    }
    const NoticeRecord& notice = connection_.notice();
    launcher_->show_announcement(from_gbk(notice.announcement));
    if (newer_version_offered(program_version, notice.version) &&
        launcher_->offer_new_version(from_gbk(notice.version),
                                     from_gbk(notice.download_address))) {
        shell_open(notice.download_address);
    }
    if (launcher_) {
        launcher_->set_ready(true);
    }
}

BrowserWindowsApi* DesktopProgram::browser_windows() {
    if (ending_) {
        return nullptr;  // no window opens while the program ends
    }
    if (browsers_) {
        return browsers_.get();
    }
    // Browser windows read portal pages on the engine thread, never on the GUI thread; the
    // answer goes to whichever window is still there (each window checks for itself).
    BrowserHooks hooks;
    hooks.builtin_host = QString::fromStdString(settings_.builtin_host);
    hooks.gather = [this](int course_id, auto done) {
        if (!run_ || !run_->started())
            return;
        run_->engine().post([this, course_id, done](StudyEngine&) {
            ReflectionSource source;
            auto pool = gather_reflection_pool(connection_.portal(), course_id, source);
            on_gui_thread([done, pool, source] { done(pool, source); });
        });
    };
    hooks.check = [this](std::function<void(bool)> done) {
        if (!run_ || !run_->started())
            return;
        run_->engine().post([this, done](StudyEngine&) {
            PortalSession probe;
            const bool ok = check_login(connection_.portal(), probe) == LoginCheck::logged_in;
            on_gui_thread([done, ok] { done(ok); });
        });
    };
    std::string problem;
    browsers_ = load_browser_windows(connection_.jar(), std::move(hooks), problem);
    if (!browsers_) {
        log_error("the browser windows cannot be loaded: " + problem);
        Dialogs::error(nullptr, QStringLiteral("浏览器组件无法加载，此窗口不能打开：") +
                                    QString::fromStdString(problem));
    }
    return browsers_.get();
}

void DesktopProgram::open_push_settings(QWidget* parent) {
    PushDialog::Hooks hooks;
    hooks.test = [](const PushSettings& push) {
        std::vector<std::string> lines;
        for (const PushResult& result : send_test_notice(push)) {
            lines.push_back(result_line(result));
        }
        return lines;
    };
    hooks.save = [this](const PushSettings& push) {
        if (!save_push_settings(data_dir_, push)) {
            return false;
        }
        settings_.push = push;
        if (run_) {
            run_->push().set_settings(push);  // a run under way pushes so from now on
        }
        return true;
    };
    PushDialog dialog(settings_.push, hooks, parent);
    place_on_screen(&dialog, parent);
    dialog.exec();
}

void DesktopProgram::open_history() {
    // Every account of this data folder: the desktop studies one at a time, often the same.
    auto* window = new HistoryWindow(data_dir_ / StudyLedger::file_name(),
                                     settings_.portal_utc_offset, std::string(), 60, window_.get());
    place_on_screen(window, window_.get());
    window->show();
}

void DesktopProgram::open_download_window() {
    if (auto* browsers = browser_windows()) {
        browsers->open_download_window(from_gbk(connection_.notice().download_address));
    }
}

void DesktopProgram::start(const StudySettings& study) {
    if (run_ || ending_) {
        return;
    }
    if (connection_.connect()) {
        log_warning("the notice record gives no portal host; using the built-in host " +
                    settings_.builtin_host);
    }
    accounts_ = std::make_unique<SavedAccounts>(data_dir_ / path_from_utf8(gbk_to_utf8(SavedAccounts::file_name())),
                                                settings_.password_encoding);
    accounts_->load();

    MainWindow::Hooks hooks;
    hooks.log_in = [this](const std::string& account, const std::string& password, int selection) {
        log_in(account, password, selection);
    };
    hooks.close_program = [this] { end(0); };
    hooks.open_reflection_window = [this] { open_reflection_window(); };
    hooks.open_push_settings = [this] { open_push_settings(window_.get()); };
    hooks.open_history = [this] { open_history(); };
    window_ = std::make_unique<MainWindow>(from_gbk(connection_.notice().announcement), *accounts_,
                                           hooks);

    QtStudyView::Hooks view_hooks;
    view_hooks.show_portal_login_window = [this] {
        if (auto* browsers = browser_windows())
            browsers->show_portal_login_window();
    };
    view_hooks.open_reflection_window = [this] { open_reflection_window(); };
    view_hooks.end_program = [this](int code) { end(code); };
    notifier_.set_enabled(settings_.notifications);
    notifier_.set_tray(window_->tray());
    view_hooks.tell = [this](StudyEvent, const QString& text, const QString& account) {
        notifier_.notify(notification_title(account), text);
    };
    view_ = std::make_unique<QtStudyView>(window_.get(), view_hooks);

    // The state fans out to the window's presenter and to the view (tray, notifier).
    presenter_ = std::make_unique<MainWindowPresenter>(*view_);
    // The run: the study record, push notices, the fan-out and the engine thread.
    run_ = std::make_unique<StudyRun>(settings_, connection_, *view_, std::string());
    run_->events().subscribe(*presenter_);
    run_->events().subscribe(*view_);
    StudyEngineDeps& deps = run_->deps();
    deps.remember = [this](PortalSession& session) {
        // The saved accounts are the main window's too: they change on its thread.
        std::string shown;
        QMetaObject::invokeMethod(
            &context_, [&] { shown = accounts_->remember(login_selection_, session); },
            Qt::BlockingQueuedConnection);
        if (!shown.empty()) {
            view_->set_account_text(shown);
        }
    };
    run_->start(study);
}

void DesktopProgram::log_in(const std::string& account, const std::string& password,
                            int selection) {
    if (!run_ || login_running_ || ending_) {
        return;
    }
    login_running_ = true;
    // The selection travels with its click: a later click cannot change whose entry the
    // login remembers.
    run_->engine().post([this, account, password, selection](StudyEngine& e) {
        login_selection_ = selection;
        connection_.jar().begin_account(account);
        e.log_in(account, password);
        later([this] { login_running_ = false; });
    });
}

void DesktopProgram::open_reflection_window() {
    if (!run_) {
        return;  // the form needs a login first
    }
    if (auto* browsers = browser_windows()) {
        browsers->open_reflection_window();
    }
}

void DesktopProgram::end(int exit_code) {
    if (ending_) {
        return;
    }
    ending_ = true;
    if (view_) {
        view_->set_ending();  // a question asked from now on is answered No at once
    }
    Dialogs::set_closing(true);  // nor does any box hold the end up
    if (terminated_) {
        TerminationSignals::release();  // a second SIGTERM ends it the hard way
    }
    connection_.http().close();  // requests under way end now; the logout still goes out
    QApplication::exit(exit_code);
}

void DesktopProgram::shut_down() {
    if (!ending_) {
        end(0);  // the event loop ended some other way
    }
    shut_down_ = true;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->hide();
    }
    if (!run_) {
        return;
    }
    // Stop the engine and log out, serving the GUI thread meanwhile: the engine may be in
    // the middle of asking the main window something, which is answered No at once.
    // No event loop of our own: after QApplication::exit() a new one would return at once.
    std::atomic<bool> stopped{false};
    run_->engine().post([&stopped](StudyEngine& e) {
        e.stop();
        // The close box always logs out, as the portal's own logout link would: a session
        // may also have been opened in the portal login window.
        if (!e.logged_out()) {
            e.log_out();
        }
        stopped = true;
        on_gui_thread([] {});  // wakes the wait below
    });
    while (!stopped) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    run_->ended("学习助手已关闭");
}

}  // namespace velmora

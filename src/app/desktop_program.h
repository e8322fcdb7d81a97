#pragma once
// The desktop program: owns everything from the run's connection (instance mark, cookie jar,
// client, notice record, portal) to the last window, declared in the order they are made, so
// they are torn down in reverse. The program ends one way only, end(): the close box, 退出 in
// the tray, 退   出 at the launcher, a stop rule and SIGTERM all come here; closing any other
// window never ends it.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "gui/browser_module.h"
#include "gui/launcher_window.h"
#include "gui/main_window.h"
#include "gui/qt_study_view.h"
#include "maker/notice_record.h"
#include "platform/system_power.h"
#include "settings/app_settings.h"
#include "settings/saved_accounts.h"
#include "run/run_connection.h"
#include "run/study_run.h"
#include "study/main_window_presenter.h"
#include "app/termination.h"
#include "gui/notifier.h"

class QSocketNotifier;

namespace velmora {

// A top-level window that may delete itself on close (WA_DeleteOnClose): deleted with its
// owner only when it is still there.
template <class Window>
class OwnedWindow {
public:
    OwnedWindow() = default;
    ~OwnedWindow() { delete window_.data(); }
    OwnedWindow(const OwnedWindow&) = delete;
    OwnedWindow& operator=(const OwnedWindow&) = delete;

    void reset(Window* window) {
        delete window_.data();
        window_ = window;
    }
    Window* get() const { return window_.data(); }
    Window* operator->() const { return window_.data(); }
    explicit operator bool() const { return !window_.isNull(); }

private:
    QPointer<Window> window_;
};

class DesktopProgram {
public:
    DesktopProgram(std::filesystem::path data_dir, AppSettings settings);
    ~DesktopProgram();
    DesktopProgram(const DesktopProgram&) = delete;
    DesktopProgram& operator=(const DesktopProgram&) = delete;

    // Shows the launcher and runs until end(); then logs out and closes within about a second,
    // whatever the portal does. Returns the exit code.
    int run();

    // Ends the program with this code (GUI thread).
    void end(int exit_code);

    // What the windows' buttons do; public for tests.
    void start(const StudySettings& study);  // the launcher's start button
    void log_in(const std::string& account, const std::string& password, int selection);
    void open_reflection_window();
    void open_download_window();
    void open_push_settings(QWidget* parent);  // 推送设置
    void open_history();                       // 学习记录

    // For tests.
    bool ready() const { return ready_; }
    LauncherWindow* launcher() const { return launcher_.get(); }
    MainWindow* main_window() const { return window_.get(); }
    // The browser windows once one was opened (the module is loaded then).
    BrowserWindowsApi* browsers() const { return browsers_.get(); }
    QWidget* download_window() const { return browsers_ ? browsers_->download_window() : nullptr; }

private:
    // Runs `job` on the GUI thread, later, while the program exists.
    template <class Job>
    void later(Job job) {
        QMetaObject::invokeMethod(&context_, std::move(job), Qt::QueuedConnection);
    }
    void read_notices();                     // on the start-up thread
    void notices_read(NoticeRecord record);  // back on the GUI thread
    void shut_down();
    void catch_termination();
    // The browser module, loaded on first use; null (and said so) when it cannot be.
    BrowserWindowsApi* browser_windows();

    std::filesystem::path data_dir_;
    AppSettings settings_;
    // Opened at once: the instance number and private cookie folder come first, before any
    // web request. The notice record is set once read, the portal connected at start().
    RunConnection connection_;
    KeepAwake keep_awake_;
    // The receiver of the program's own queued calls: destroyed after the engine thread and
    // the start-up thread are gone, it drops whatever they left queued.
    QObject context_;
    std::unique_ptr<SavedAccounts> accounts_;
    OwnedWindow<LauncherWindow> launcher_;
    std::unique_ptr<MainWindow> window_;
    Notifier notifier_;  // after the window whose tray icon it may use
    std::unique_ptr<QtStudyView> view_;
    std::unique_ptr<MainWindowPresenter> presenter_;
    // The run (record, push notices, fan-out, engine thread): after the views it tells.
    std::unique_ptr<StudyRun> run_;
    // Goes before the engine whose thread its windows ask, and before the jar it shares.
    std::unique_ptr<BrowserWindowsApi> browsers_;
    std::unique_ptr<TerminationSignals> terminated_;
    // Declared last, so joined first: it reads the notice record and the announcement.
    std::jthread startup_;

    bool ready_ = false;          // the start-up reads are done
    bool login_running_ = false;  // GUI thread: a click while a login runs is ignored
    bool ending_ = false;         // GUI thread
    bool shut_down_ = false;      // the engine has been stopped and has logged out
    int login_selection_ = -1;    // engine thread: the account-box selection of the login
};

}  // namespace velmora

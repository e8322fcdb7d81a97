#pragma once
// The study engine's view on the main window. Called on the engine thread: every write is
// forwarded to the GUI thread; a question blocks the engine thread until it is answered.

#include <QPointer>

#include <atomic>
#include <functional>

#include "gui/main_window.h"
#include "study/study_events.h"
#include "study/study_view.h"

namespace velmora {

// Also a listener of the engine's state and events: they reach the tray and the notifier.
class QtStudyView : public StudyView, public StudyListener {
public:
    struct Hooks {
        std::function<void()> show_portal_login_window;  // GUI thread
        std::function<void()> open_reflection_window;    // GUI thread
        std::function<void(int exit_code)> end_program;  // GUI thread
        // GUI thread; `account` is the login name the run studies for (empty before a login).
        std::function<void(StudyEvent what, const QString& text, const QString& account)> tell;
    };

    QtStudyView(MainWindow* window, Hooks hooks);

    // The program is ending: every question from now on is answered No at once, so the
    // engine never waits on a window that will not answer. Any thread.
    void set_ending() { ending_ = true; }

    void set_login_caption(const std::string& text) override;
    void show_login_group() override;
    void set_logged_in_controls() override;
    void set_logged_out_controls() override;
    void set_account_text(const std::string& text) override;
    void set_busy_period(int milliseconds) override;
    void reset_busy_bar() override;
    void set_label(StudyLabel label, const std::string& text) override;
    void set_plan_caption(const std::string& text) override;
    void set_playing_caption(const std::string& text) override;
    void set_course_tab(int index) override;
    void show_queue(const std::vector<std::string>& titles) override;
    void select_queue_item(int index) override;
    void show_playing_look() override;
    void show_idle_look() override;
    void set_status(StatusPart part, const std::string& text) override;
    void set_notice(const std::string& text) override;
    void show_connection_trouble(const std::string& text) override;
    bool ask_yes_no(const std::string& text, const std::string& caption) override;
    void show_message(const std::string& text, const std::string& caption) override;
    void show_portal_login_window() override;
    void open_reflection_window() override;
    void end_program(int exit_code) override;
    void state_changed(const StudyState& state) override;
    void happened(StudyEvent what, const StudyNotice& notice) override;

private:
    // Runs `write` on the GUI thread, later, while the window still exists.
    void on_gui(std::function<void(MainWindow&)> write);

    QPointer<MainWindow> window_;
    Hooks hooks_;
    std::atomic<bool> ending_{false};
    std::string account_;  // engine thread: the account of the last state
};

}  // namespace velmora

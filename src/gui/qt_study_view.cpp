/*
 * Carries the engine's calls over to the main window's thread. Text is converted from GBK on the
 * calling thread, and the queued call owns the result, so the engine's strings need not outlive
 * the call. Qt delivers calls queued from one thread to one receiver in order, so the window sees
 * the writes as the engine made them. Only ask_yes_no() waits for the GUI. The hooks are reached
 * the same way, and an unset one is skipped.
 */
#include "gui/qt_study_view.h"

#include <QMetaObject>
#include <QThread>

#include "gui/dialogs.h"
#include "gui/text_bridge.h"
#include "study/study_words.h"

namespace velmora {

QtStudyView::QtStudyView(MainWindow* window, Hooks hooks)
    : window_(window), hooks_(std::move(hooks)) {}

// The queued connection makes this return before write has run, so write must own what it uses:
// capture by value, not by reference. The window is checked again when the call runs, as it may
// have been deleted meanwhile.
void QtStudyView::on_gui(std::function<void(MainWindow&)> write) {
    QMetaObject::invokeMethod(
        window_,
        [window = window_, write = std::move(write)] {
            if (window)
                write(*window);
        },
        Qt::QueuedConnection);
}

void QtStudyView::set_login_caption(const std::string& text) {
    on_gui([t = from_gbk(text)](MainWindow& w) { w.set_login_caption(t); });
}

void QtStudyView::show_login_group() {
    on_gui([](MainWindow& w) { w.show_login_group(); });
}

void QtStudyView::set_logged_in_controls() {
    on_gui([](MainWindow& w) { w.set_logged_in_controls(); });
}

void QtStudyView::set_logged_out_controls() {
    on_gui([](MainWindow& w) { w.set_logged_out_controls(); });
}

void QtStudyView::set_account_text(const std::string& text) {
    on_gui([t = from_gbk(text)](MainWindow& w) { w.set_account_text(t); });
}

void QtStudyView::set_busy_period(int milliseconds) {
    on_gui([milliseconds](MainWindow& w) { w.set_busy_period(milliseconds); });
}

void QtStudyView::reset_busy_bar() {
    on_gui([](MainWindow& w) { w.reset_busy_bar(); });
}

void QtStudyView::set_label(StudyLabel label, const std::string& text) {
    on_gui([label, t = from_gbk(text)](MainWindow& w) { w.set_label(label, t); });
}

void QtStudyView::set_plan_caption(const std::string& text) {
    on_gui([t = from_gbk(text)](MainWindow& w) { w.set_plan_caption(t); });
}

void QtStudyView::set_playing_caption(const std::string& text) {
    on_gui([t = from_gbk(text)](MainWindow& w) { w.set_playing_caption(t); });
}

void QtStudyView::set_course_tab(int index) {
    on_gui([index](MainWindow& w) { w.set_course_tab(index); });
}

void QtStudyView::show_queue(const std::vector<std::string>& titles) {
    QStringList items;
    for (const auto& title : titles)
        items << from_gbk(title);
    // The whole list is converted first and sent as one call, so the window never shows a
    // half-built queue.
    on_gui([items](MainWindow& w) { w.show_queue(items); });
}

void QtStudyView::select_queue_item(int index) {
    on_gui([index](MainWindow& w) { w.select_queue_item(index); });
}

void QtStudyView::show_playing_look() {
    on_gui([](MainWindow& w) { w.show_playing_look(); });
}

void QtStudyView::show_idle_look() {
    on_gui([](MainWindow& w) { w.show_idle_look(); });
}

void QtStudyView::set_status(StatusPart part, const std::string& text) {
    on_gui([part, t = from_gbk(text)](MainWindow& w) { w.set_status(part, t); });
}

void QtStudyView::set_notice(const std::string& text) {
    on_gui([t = from_gbk(text)](MainWindow& w) { w.set_notice(t); });
}

void QtStudyView::show_connection_trouble(const std::string& text) {
    // Shares the action part with set_status(), so the next text written to that part replaces the
    // trouble.
    set_status(StatusPart::action,
               text);  // the status line is where the login and the playing course show
}

// Must not be called on the GUI thread: a blocking call to one's own thread deadlocks. Because the
// caller waits, the lambda may capture its locals by reference. The answer is No unless the box
// was shown and answered Yes.
bool QtStudyView::ask_yes_no(const std::string& text, const std::string& caption) {
    if (ending_) {
        return false;
    }
    bool answer = false;
    QMetaObject::invokeMethod(
        window_,
        [&] {
            // Asked before the end began but answered after: No, without a box.
            if (!ending_) {
                answer = Dialogs::question(window_, from_gbk(text), from_gbk(caption));
            }
        },
        Qt::BlockingQueuedConnection);
    return answer;
}

void QtStudyView::show_message(const std::string& text, const std::string& caption) {
    // Unlike a question, this does not hold up the engine: it goes on while the message is still
    // open.
    on_gui([t = from_gbk(text), c = from_gbk(caption)](MainWindow& w) {
        Dialogs::information(&w, t, c);
    });
}

void QtStudyView::show_portal_login_window() {
    // The queued call uses this for the hooks, so the view must still exist when the GUI thread
    // gets to it.
    on_gui([this](MainWindow&) {
        if (hooks_.show_portal_login_window)
            hooks_.show_portal_login_window();
    });
}

void QtStudyView::open_reflection_window() {
    on_gui([this](MainWindow&) {
        if (hooks_.open_reflection_window)
            hooks_.open_reflection_window();
    });
}

void QtStudyView::state_changed(const StudyState& state) {
    // Kept for happened(), which is given no account of its own. Both run on the engine thread, so
    // no lock is needed.
    account_ = state.account;
    // The tray says what the study does, for a window that sits there for hours.
    QString doing;
    // The first match wins: trouble hides the course being played, and a course hides the phase.
    // In any other state the text stays empty, which clears what the tray said before.
    if (state.trouble) {
        doing = from_gbk(notice_words(state.trouble));
    } else if (state.course) {
        doing = QStringLiteral("正在播放：") + from_gbk(state.course->title);
    } else if (state.phase == StudyPhase::nothing_left) {
        doing = QStringLiteral("没有可以播放的课程了");
    } else if (state.phase == StudyPhase::resting) {
        doing = from_gbk(notice_words(state.notice));
    }
    on_gui([doing](MainWindow& w) { w.set_tray_status(doing); });
}

void QtStudyView::happened(StudyEvent what, const StudyNotice& notice) {
    // The words and the account are taken now, not when the GUI thread gets to it; by then a later
    // state may have changed account_.
    on_gui([this, what, t = from_gbk(notice_words(notice)), account = from_gbk(account_)](MainWindow&) {
        if (hooks_.tell)
            hooks_.tell(what, t, account);
    });
}

void QtStudyView::end_program(int exit_code) {
    on_gui([this, exit_code](MainWindow&) {
        if (hooks_.end_program)
            hooks_.end_program(exit_code);
    });
}

}  // namespace velmora

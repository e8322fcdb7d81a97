#include "gui/reflection_window.h"

#include <QPointer>
#include <QPushButton>

#include "gui/browser_view.h"
#include "gui/browser_window_designs.h"
#include "gui/text_bridge.h"
#include "portal/comments.h"

namespace velmora {

ReflectionWindow::ReflectionWindow(BrowserViews& views, const QString& form_address,
                                   Gather gather, QWidget* parent)
    : QWidget(parent, Qt::Window), gather_(std::move(gather)) {
    setAttribute(Qt::WA_DeleteOnClose);
    const ReflectionDesign design = lay_out_reflection_window(this, [this, &views](QWidget* group) {
        browser_ = views.make_view(group);
        return browser_->widget();
    });
    course_button_ = design.course_button;
    text_button_ = design.text_button;
    connect(course_button_, &QPushButton::clicked, this, [this] { change_course(); });
    connect(text_button_, &QPushButton::clicked, this, [this] { change_text(); });

    // What each page set comes into the jar; once the first page is complete, the first
    // course and text are filled in.
    browser_->on_page_finished = [this] {
        browser_->read_cookies();
        if (!filled_once_) {
            filled_once_ = true;
            change_course();
        }
    };
    browser_->write_cookies();
    browser_->load_page(form_address);
}

void ReflectionWindow::change_course() {
    course_button_->setEnabled(false);
    // The pool comes later, from the engine thread: the window may have been closed (and
    // deleted) by then, when the answer is dropped.
    gather_(draw_between(50, 1200), [window = QPointer<ReflectionWindow>(this)](
                                        std::vector<std::string> pool, ReflectionSource source) {
        if (!window)
            return;
        window->pool_ = std::move(pool);
        window->source_ = std::move(source);
        window->course_button_->setEnabled(true);
        window->browser_->fill_textarea(QStringLiteral("info_content"), QString(), {});
        window->browser_->fill_input(
            QStringLiteral("hswtitle"),
            from_gbk(window->source_.course_title) + QStringLiteral("课程思悟"), {});
        window->fill_text_from_pool();
    });
}

void ReflectionWindow::change_text() {
    fill_text_from_pool();
}

void ReflectionWindow::fill_text_from_pool() {
    const int r = draw_between(1, static_cast<int>(pool_.size()));
    auto done = [this] {
        // Seen by callers that hold the window only as a QWidget, through the module.
        setProperty("filled", true);
        if (on_filled)
            on_filled();
    };
    if (r >= 1 && r <= static_cast<int>(pool_.size())) {
        browser_->fill_textarea(QStringLiteral("info_content"),
                                from_gbk(cleaned_reflection(pool_[static_cast<size_t>(r - 1)])),
                                [done](bool) { done(); });
    } else {
        // Nothing to put in: the fills already asked for come first, then the window says so.
        browser_->after_fills(done);
    }
}

}  // namespace velmora

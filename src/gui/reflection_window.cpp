#include "gui/reflection_window.h"

#include <QPointer>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>


#include "gui/browser_profile.h"
#include "gui/browser_window_designs.h"
#include "gui/cookie_bridge.h"
#include "gui/form_filler.h"
#include "gui/text_bridge.h"
#include "portal/comments.h"

namespace velmora {

ReflectionWindow::ReflectionWindow(const QString& form_address, Gather gather, QWidget* parent)
    : QWidget(parent, Qt::Window), gather_(std::move(gather)) {
    setAttribute(Qt::WA_DeleteOnClose);
    const ReflectionDesign design = lay_out_reflection_window(this, [this](QWidget* group) {
        browser_ = new QWebEngineView(group);
        browser_->setPage(new_browser_page(browser_));
        return browser_;
    });
    course_button_ = design.course_button;
    text_button_ = design.text_button;
    connect(course_button_, &QPushButton::clicked, this, [this] { change_course(); });
    connect(text_button_, &QPushButton::clicked, this, [this] { change_text(); });

    // Once the page is complete, the first course and text are filled in.
    connect(
        browser_, &QWebEngineView::loadFinished, this, [this](bool) { change_course(); },
        Qt::SingleShotConnection);
    if (auto* bridge = cookie_bridge()) {
        bridge->sync_to_browser();
    }
    browser_->load(QUrl(form_address));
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
        FormFiller filler(window->browser_->page());
        filler.set_textarea_value(QStringLiteral("info_content"), QString());
        filler.set_input_value(QStringLiteral("hswtitle"),
                               from_gbk(window->source_.course_title) + QStringLiteral("课程思悟"));
        window->fill_text_from_pool();
    });
}

void ReflectionWindow::change_text() {
    fill_text_from_pool();
}

void ReflectionWindow::fill_text_from_pool() {
    const int r = draw_between(1, static_cast<int>(pool_.size()));
    FormFiller filler(browser_->page());
    auto done = [this](bool) {
        // Seen by callers that hold the window only as a QWidget, through the module.
        setProperty("filled", true);
        if (on_filled)
            on_filled();
    };
    if (r >= 1 && r <= static_cast<int>(pool_.size())) {
        filler.set_textarea_value(QStringLiteral("info_content"),
                                  from_gbk(cleaned_reflection(pool_[static_cast<size_t>(r - 1)])),
                                  done);
    } else {
        // Nothing to put in: the scripts already queued run first, then the window says so.
        browser_->page()->runJavaScript(QStringLiteral("true"),
                                        [done](const QVariant&) { done(true); });
    }
}

}  // namespace velmora

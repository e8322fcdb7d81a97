#include "gui/portal_login_window.h"

#include <QPointer>

#include <QCloseEvent>
#include <QPushButton>

#include "gui/browser_view.h"
#include "gui/browser_window_designs.h"
#include "gui/dialogs.h"

namespace velmora {

PortalLoginWindow::PortalLoginWindow(BrowserViews& views, const QString& login_address,
                                     Check check, QWidget* parent)
    : QWidget(parent, Qt::Window), check_(std::move(check)) {
    confirm_ = lay_out_portal_login_window(this, [this, &views](QWidget* window) {
                   browser_ = views.make_view(window);
                   return browser_->widget();
               }).confirm;
    connect(confirm_, &QPushButton::clicked, this, [this] { confirm(); });
    // A login made in the page is the engine's session.
    browser_->on_page_finished = [this] { browser_->read_cookies(); };
    browser_->write_cookies();
    browser_->load_page(login_address);
}

void PortalLoginWindow::confirm() {
    browser_->read_cookies();  // the page's login, for the check to see
    confirm_->setEnabled(false);
    // The answer comes later: the window may be gone by then.
    check_([window = QPointer<PortalLoginWindow>(this)](bool logged_in) {
        if (!window)
            return;
        window->confirm_->setEnabled(true);
        if (logged_in) {
            window->hide();
        } else {
            Dialogs::information(window, QStringLiteral("登录失败"));
        }
    });
}

void PortalLoginWindow::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();  // the page and its state stay for the next showing
}

}  // namespace velmora

#include "gui/portal_login_window.h"

#include <QPointer>

#include <QCloseEvent>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "gui/browser_profile.h"
#include "gui/browser_window_designs.h"
#include "gui/cookie_bridge.h"
#include "gui/dialogs.h"

namespace velmora {

PortalLoginWindow::PortalLoginWindow(const QString& login_address, Check check, QWidget* parent)
    : QWidget(parent, Qt::Window), check_(std::move(check)) {
    confirm_ = lay_out_portal_login_window(this, [this](QWidget* window) {
                   browser_ = new QWebEngineView(window);
                   browser_->setPage(new_browser_page(browser_));
                   return browser_;
               }).confirm;
    connect(confirm_, &QPushButton::clicked, this, [this] {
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
    });
    if (auto* bridge = cookie_bridge()) {
        bridge->sync_to_browser();
    }
    browser_->load(QUrl(login_address));
}

void PortalLoginWindow::closeEvent(QCloseEvent* event) {
    hide();
    event->ignore();  // the page and its state stay for the next showing
}

}  // namespace velmora

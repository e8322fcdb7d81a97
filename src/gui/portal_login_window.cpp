#include "gui/portal_login_window.h"

#include <QPointer>

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "gui/browser_profile.h"
#include "gui/cookie_bridge.h"
#include "gui/dialogs.h"

namespace velmora {

PortalLoginWindow::PortalLoginWindow(const QString& login_address, Check check, QWidget* parent)
    : QWidget(parent, Qt::Window), check_(std::move(check)) {
    setObjectName(QStringLiteral("登录窗口"));
    setWindowTitle(QStringLiteral("登录窗口"));
    setFixedSize(490, 435);
    // The browser is larger than the window and shifted so that the login area is in view.
    browser_ = new QWebEngineView(this);
    browser_->setObjectName(QStringLiteral("互联网浏览器1"));
    browser_->setPage(new_browser_page(browser_));
    browser_->setGeometry(-592, -648, 1120, 992);
    auto* hint = new QLabel(QStringLiteral("在这登录后，可以关闭这个页面再在软件登录！"), this);
    hint->setObjectName(QStringLiteral("标签1"));
    hint->setGeometry(16, 360, 320, 32);
    hint->setAutoFillBackground(true);
    confirm_ = new QPushButton(QStringLiteral("登录成功关闭窗口"), this);
    confirm_->setObjectName(QStringLiteral("按钮1"));
    confirm_->setGeometry(344, 352, 128, 48);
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

/*
 * Sends a notification through the service if there is one, otherwise through the tray icon. Each
 * outcome is stored in last_way_ before shown() runs, so on_shown gets the way of this
 * notification. With a service, the outcome is known only in its callback.
 */
#include "gui/notifier.h"

#include <QSystemTrayIcon>

namespace velmora {

Notifier::Notifier(std::unique_ptr<NotificationService> service, QObject* parent)
    : QObject(parent), service_(std::move(service)) {}

void Notifier::notify(const QString& summary, const QString& body) {
    if (!enabled_) {
        last_way_ = Way::switched_off;
        shown();
        return;
    }
    if (!service_) {
        fall_back(summary, body);
        return;
    }
    // With this as context, the answer is dropped once the notifier is gone, which keeps the
    // captured pointer valid.
    service_->show(summary, body, this, [this, summary, body](bool taken) {
        if (!taken) {
            fall_back(summary, body);
            return;
        }
        last_way_ = Way::service;
        shown();
    });
}

void Notifier::shown() {
    if (on_shown) {
        on_shown(last_way_);
    }
}

void Notifier::fall_back(const QString& summary, const QString& body) {
    // The icon shows while the window is in the tray; otherwise the window itself is there.
    if (tray_ && tray_->isVisible()) {
        tray_->showMessage(summary, body, QSystemTrayIcon::Information, 10000);
        last_way_ = Way::tray;
    } else {
        last_way_ = Way::nowhere;
    }
    shown();
}

}  // namespace velmora

#include "gui/notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include "base/log.h"

namespace velmora {
namespace {

const char* const service = "org.freedesktop.Notifications";
const char* const path = "/org/freedesktop/Notifications";

}  // namespace

Notifier::Notifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {}

void Notifier::notify(const QString& summary, const QString& body) {
    if (!enabled_) {
        last_way_ = Way::switched_off;
        shown();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(service),
        QStringLiteral("Notify"));
    call << QStringLiteral("Velmora") << 0u << QStringLiteral("velmora") << summary << body
         << QStringList() << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, summary, body] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    log_info("notifications: no notification service (" +
                             reply.error().name().toStdString() + "); the tray shows it");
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

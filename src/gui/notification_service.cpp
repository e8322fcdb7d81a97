/*
 * Shows desktop notifications through the session's D-Bus service and reports whether the service
 * took each one. The call doesn't block: show sends it and returns, and the answer reaches done
 * later from the event loop, so the caller can fall back to another way.
 */
#include "gui/notification_service.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "base/log.h"
#include "gui/freedesktop_notifications.h"

namespace velmora {
namespace {

const char* const service_name = "org.freedesktop.Notifications";
const char* const path = "/org/freedesktop/Notifications";

class Freedesktop : public NotificationService {
public:
    explicit Freedesktop(QDBusConnection bus) : bus_(std::move(bus)) {}

    // context owns the watcher and bounds the callback: if it is destroyed before the answer, done
    // isn't called. It must not be null, or the handler can't be connected.
    void show(const QString& summary, const QString& body, QObject* context,
              std::function<void(bool)> done) override {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(service_name), QString::fromLatin1(path),
            QString::fromLatin1(service_name), QStringLiteral("Notify"));
        // Order and types must match the Notify method: 0u, an unsigned number, asks for a new
        // notification instead of replacing one, and -1 leaves the display time to the service.
        call << QStringLiteral("Velmora") << 0u << QStringLiteral("velmora") << summary << body
             << QStringList() << QVariantMap() << -1;
        // No answer within 5000 ms counts as an error, so done then gets false.
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000), context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                         [watcher, done = std::move(done)] {
                             // Deleted later because its own signal is still running and the reply
                             // is read from it next.
                             watcher->deleteLater();
                             const QDBusPendingReply<uint> reply = *watcher;
                             if (reply.isError()) {
                                 log_info("notifications: no notification service (" +
                                          reply.error().name().toStdString() +
                                          "); the tray shows it");
                             }
                             done(!reply.isError());
                         });
    }

private:
    QDBusConnection bus_;
};

}  // namespace

std::unique_ptr<NotificationService> freedesktop_notifications(QDBusConnection bus) {
    return std::make_unique<Freedesktop>(std::move(bus));
}

// Without a session bus this still returns an object; its calls then end in done(false).
std::unique_ptr<NotificationService> system_notification_service() {
    return freedesktop_notifications(QDBusConnection::sessionBus());
}

}  // namespace velmora

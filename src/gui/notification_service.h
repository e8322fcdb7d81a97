#pragma once
// The desktop's own notification service, where the system has one: freedesktop's
// org.freedesktop.Notifications on the session bus (notification_service.cpp); none on
// Windows (notification_service_win.cpp), where the tray icon's balloon shows them.

#include <QString>

#include <functional>
#include <memory>

class QObject;

namespace velmora {

class NotificationService {
public:
    virtual ~NotificationService() = default;
    // Shows it without waiting; `done(true)` once the service took it, `done(false)` when
    // there is none to take it. `context`: the done call is dropped once it is gone.
    virtual void show(const QString& summary, const QString& body, QObject* context,
                      std::function<void(bool shown)> done) = 0;
};

// The system's service; null where the system has none.
std::unique_ptr<NotificationService> system_notification_service();

}  // namespace velmora

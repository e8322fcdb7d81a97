#pragma once
// The freedesktop notification service on a given bus (tests give a private one).

#include <QDBusConnection>

#include <memory>

#include "gui/notification_service.h"

namespace velmora {

std::unique_ptr<NotificationService> freedesktop_notifications(QDBusConnection bus);

}  // namespace velmora

#include "gui/notification_service.h"

namespace velmora {

// Windows shows a program's notifications as its tray icon's balloon: no service of its own.
std::unique_ptr<NotificationService> system_notification_service() {
    return nullptr;
}

}  // namespace velmora

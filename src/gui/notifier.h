#pragma once
// Desktop notifications: through the system's notification service (freedesktop on Linux),
// else as the tray icon's balloon.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "gui/notification_service.h"

class QSystemTrayIcon;

namespace velmora {

class Notifier : public QObject {
public:
    // None: the tray's balloon only.
    explicit Notifier(std::unique_ptr<NotificationService> service = system_notification_service(),
                      QObject* parent = nullptr);

    void set_enabled(bool enabled) { enabled_ = enabled; }
    // The balloon used when no notification service answers, while the icon is shown (the
    // window is in the tray).
    void set_tray(QSystemTrayIcon* tray) { tray_ = tray; }

    // Never waits for the service: its answer, or its failure, comes back later.
    void notify(const QString& summary, const QString& body);

    // How the last notification was shown, for tests.
    enum class Way { not_yet, service, tray, nowhere, switched_off };
    Way last_way() const { return last_way_; }
    std::function<void(Way)> on_shown;  // after each notification is shown (or not)

private:
    void fall_back(const QString& summary, const QString& body);
    void shown();

    std::unique_ptr<NotificationService> service_;
    QPointer<QSystemTrayIcon> tray_;
    bool enabled_ = true;
    Way last_way_ = Way::not_yet;
};

}  // namespace velmora

#pragma once
// Desktop notifications: through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), else as the tray icon's balloon.

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QSystemTrayIcon;

namespace velmora {

class Notifier : public QObject {
public:
    explicit Notifier(QDBusConnection bus = QDBusConnection::sessionBus(),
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

    QDBusConnection bus_;
    QPointer<QSystemTrayIcon> tray_;
    bool enabled_ = true;
    Way last_way_ = Way::not_yet;
};

}  // namespace velmora

#include "platform/system_power.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include "base/log.h"

namespace velmora {
namespace {

const char* const logind_service = "org.freedesktop.login1";
const char* const logind_path = "/org/freedesktop/login1";
const char* const logind_manager = "org.freedesktop.login1.Manager";

}  // namespace

struct KeepAwake::Lock {
    QDBusUnixFileDescriptor fd;  // logind keeps the lock while this descriptor is open
};

KeepAwake::KeepAwake() : lock_(std::make_unique<Lock>()) {
    QDBusInterface manager(QString::fromLatin1(logind_service), QString::fromLatin1(logind_path),
                           QString::fromLatin1(logind_manager), QDBusConnection::systemBus());
    QDBusReply<QDBusUnixFileDescriptor> reply = manager.call(
        QStringLiteral("Inhibit"), QStringLiteral("sleep:idle"), QStringLiteral("Velmora"),
        QStringLiteral("Courses are playing"), QStringLiteral("block"));
    if (reply.isValid() && reply.value().isValid()) {
        lock_->fd = reply.value();
    } else {
        log_warning("keep awake: logind gave no inhibitor lock: " +
                    reply.error().message().toStdString());
    }
}

KeepAwake::~KeepAwake() = default;

bool KeepAwake::held() const {
    return lock_->fd.isValid();
}

bool request_power_off() {
    QDBusInterface manager(QString::fromLatin1(logind_service), QString::fromLatin1(logind_path),
                           QString::fromLatin1(logind_manager), QDBusConnection::systemBus());
    QDBusReply<void> reply = manager.call(QStringLiteral("PowerOff"), false);
    if (!reply.isValid()) {
        log_warning("power off: logind refused: " + reply.error().message().toStdString());
        return false;
    }
    log_info("power off: logind accepted the request");
    return true;
}

}  // namespace velmora

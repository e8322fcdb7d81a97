/*
 * Asks logind over the system bus for a sleep lock and for power-off. Both requests go through one
 * helper, which opens a bus, sends one call and waits for the reply. The caller then owns the bus
 * and the reply and releases both, whether or not the call worked. The sleep lock outlives its bus
 * connection, because it hangs on a file descriptor alone.
 */
#include "platform/system_power.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <string>

#include "base/log.h"

namespace velmora {
namespace {

const char* const logind_service = "org.freedesktop.login1";
const char* const logind_path = "/org/freedesktop/login1";
const char* const logind_manager = "org.freedesktop.login1.Manager";

// A method call to logind on the system bus; the reply, or null with `why` said.
sd_bus_message* call_logind(sd_bus** bus, const char* method, std::string& why, const char* types,
                            ...) {
    // The bus is stored through the pointer before anything else can fail, so the caller must
    // release it even when null comes back.
    if (sd_bus_open_system(bus) < 0) {
        why = "no system bus";
        return nullptr;
    }
    sd_bus_message* request = nullptr;
    if (sd_bus_message_new_method_call(*bus, &request, logind_service, logind_path, logind_manager,
                                       method) < 0) {
        why = "no call could be made";
        return nullptr;
    }
    va_list args;
    va_start(args, types);
    const int appended = sd_bus_message_appendv(request, types, args);
    va_end(args);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    if (appended < 0 || sd_bus_call(*bus, request, 0, &error, &reply) < 0) {
        // The text is copied into `why` here, because sd_bus_error_free below releases the
        // message.
        why = error.message != nullptr ? error.message : "the call failed";
        reply = nullptr;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(request);
    return reply;
}

}  // namespace

struct KeepAwake::Lock {
    int fd = -1;  // logind keeps the lock while this descriptor is open
};

KeepAwake::KeepAwake() : lock_(std::make_unique<Lock>()) {
    sd_bus* bus = nullptr;
    std::string why;
    // Inhibit takes what, who, why and mode, in that order; "block" holds sleep off for as long as
    // the lock is held.
    sd_bus_message* reply = call_logind(&bus, "Inhibit", why, "ssss", "sleep:idle", "Velmora",
                                        "Courses are playing", "block");
    int fd = -1;
    if (reply != nullptr && sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0) {
        // The duplicate must be made before the reply is released, since that closes the reply's
        // descriptor. The minimum of 3 keeps it clear of the standard streams.
        lock_->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);  // the reply owns its own
    } else {
        log_warning("keep awake: logind gave no inhibitor lock: " +
                    (why.empty() ? std::string("no descriptor in the reply") : why));
    }
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
}

KeepAwake::~KeepAwake() {
    if (lock_->fd >= 0) {
        ::close(lock_->fd);
    }
}

bool KeepAwake::held() const {
    return lock_->fd >= 0;
}

bool request_power_off() {
    sd_bus* bus = nullptr;
    std::string why;
    // The argument is logind's "interactive" flag: with 0 it refuses at once and does not ask the
    // user to authenticate.
    sd_bus_message* reply = call_logind(&bus, "PowerOff", why, "b", 0);
    const bool accepted = reply != nullptr;
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    if (!accepted) {
        log_warning("power off: logind refused: " + why);
        return false;
    }
    log_info("power off: logind accepted the request");
    return true;
}

}  // namespace velmora

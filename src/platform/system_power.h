#pragma once
// Power off and stay awake, asked of systemd-logind over the system D-Bus: what a desktop
// session lets a user program do.

#include <memory>

namespace velmora {

// Holds logind's "sleep:idle" inhibitor lock while it lives, so the machine neither sleeps
// nor idles away while courses play. Without logind it holds nothing and says so in the log.
class KeepAwake {
public:
    KeepAwake();
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    bool held() const;

private:
    struct Lock;
    std::unique_ptr<Lock> lock_;
};

// Asks logind to power the machine off. Returns false when the request was refused or
// could not be sent; true when logind accepted it (the power-off is then under way).
bool request_power_off();

}  // namespace velmora

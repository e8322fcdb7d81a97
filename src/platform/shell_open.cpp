#include "platform/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "base/log.h"

extern char** environ;

namespace velmora {

bool shell_open(const std::string& address) {
    const auto url = checked_desktop_address(address);
    if (!url) {
        return false;
    }
    // The address is one argument of its own: nothing in it is read by a shell.
    const char* argv[] = {"xdg-open", url->c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        log_warning("shell open: xdg-open is not available");
        return false;
    }
    // Some handlers keep xdg-open waiting until the browser ends: reap it elsewhere, so that
    // the caller (the GUI thread, say) never waits on it.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

}  // namespace velmora

#include "platform/shell_open.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;
#endif

#include "base/log.h"
#include "web/text_codec.h"

namespace velmora {

bool is_openable_address(const std::string& address) {
    std::string lower;
    for (char c : address.substr(0, 8)) {
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    if (!lower.starts_with("http://") && !lower.starts_with("https://")) {
        return false;
    }
    for (unsigned char c : address) {
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

std::string address_for_desktop(const std::string& gbk_address) {
    std::string out;
    for (unsigned char c : gbk_to_utf8(gbk_address)) {
        if (c >= 0x80) {
            out += '%';
            append_hex(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool shell_open(const std::string& address) {
    if (!is_openable_address(address)) {
        log_warning("shell open: not an http or https address, not opened: " +
                    address_for_log(address));
        return false;
    }
    const std::string url = address_for_desktop(address);
#ifdef _WIN32
    // Handed to the shell as an address ("open" with its default browser), never a command.
    const std::u16string wide = text_to_wide(url);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                      nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        log_warning("shell open: the shell refused the address");
        return false;
    }
    return true;
#else
    // The address is one argument of its own: nothing in it is read by a shell.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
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
#endif
}

}  // namespace velmora

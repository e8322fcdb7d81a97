#include "platform/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include "base/log.h"
#include "web/text_codec.h"

namespace velmora {

bool shell_open(const std::string& address) {
    const auto url = checked_desktop_address(address);
    if (!url) {
        return false;
    }
    // Handed to the shell as an address ("open" with its default browser), never a command.
    const std::u16string wide = text_to_wide(*url);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr,
                      nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        log_warning("shell open: the shell refused the address");
        return false;
    }
    return true;
}

}  // namespace velmora

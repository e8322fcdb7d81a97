#pragma once
// Hands an address to the program the desktop associates with it.

#include <optional>
#include <string>

namespace velmora {

// True for "http://" and "https://" addresses (ASCII case ignored) with no blank or
// control character: the only kind this program opens, since the addresses it opens come
// from pages and databases outside it.
bool is_openable_address(const std::string& address);

// The address as the desktop's handler expects it: the program's GBK text made UTF-8, every
// byte beyond ASCII percent-escaped.
std::string address_for_desktop(const std::string& gbk_address);

// The address as it is handed to the desktop, or nothing, said in the log, when it is not
// an openable one: the check both systems' shell_open make first.
std::optional<std::string> checked_desktop_address(const std::string& address);

// Opens the address (GBK) with the desktop's default handler (xdg-open; the shell's "open" on
// Windows), without waiting for it. Anything but an openable address is logged and not
// opened. True when it was handed over.
bool shell_open(const std::string& address);

}  // namespace velmora

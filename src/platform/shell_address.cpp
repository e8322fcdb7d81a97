/*
 * Checks an address while it is still GBK, and only then turns it into the pure ASCII form that is
 * handed to the desktop.
 */
#include "platform/shell_open.h"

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
        // A '%' already in the address is ASCII and passes unchanged, so existing escapes are not
        // escaped twice. One Chinese character of three UTF-8 bytes becomes three escapes.
        if (c >= 0x80) {
            out += '%';
            append_hex(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::optional<std::string> checked_desktop_address(const std::string& address) {
    if (!is_openable_address(address)) {
        log_warning("shell open: not an http or https address, not opened: " +
                    address_for_log(address));
        return std::nullopt;
    }
    return address_for_desktop(address);
}

}  // namespace velmora

#include "base/account_key.h"

#include "base/blanks.h"

namespace velmora {

std::string account_key(std::string_view account) {
    const std::string trimmed = trim_blanks(account);
    std::string key;
    key.reserve(trimmed.size());
    for_each_gbk_char(trimmed, [&](size_t at, size_t width) {
        const auto lead = static_cast<unsigned char>(trimmed[at]);
        const auto trail = width == 2 ? static_cast<unsigned char>(trimmed[at + 1]) : 0;
        // GBK's row A3 is ASCII in full width, each trail byte the ASCII one + 0x80: ０ is
        // A3 B0, Ａ is A3 C1, ａ is A3 E1.
        if (lead == 0xA3 && ((trail >= 0xB0 && trail <= 0xB9) || (trail >= 0xC1 && trail <= 0xDA) ||
                             (trail >= 0xE1 && trail <= 0xFA))) {
            key += static_cast<char>(trail - 0x80);
        } else {
            key.append(trimmed, at, width);
        }
    });
    if (key.size() == 18 && key.find_first_not_of("0123456789") == 17 && key.back() == 'x') {
        key.back() = 'X';
    }
    return key;
}

bool same_account(std::string_view a, std::string_view b) {
    return account_key(a) == account_key(b);
}

}  // namespace velmora

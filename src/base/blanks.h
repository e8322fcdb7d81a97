#pragma once
// Blanks of the system's texts: the ASCII space and the full-width space, found at
// character starts of a GBK text (tabs are not blanks).

#include <string>
#include <string_view>

namespace velmora {

std::string remove_blanks(std::string_view text);
std::string trim_blanks(std::string_view text);

// Calls visit(position, width) for each character of a GBK text.
template <typename Visit>
void for_each_gbk_char(std::string_view text, Visit&& visit) {
    for (size_t i = 0; i < text.size();) {
        const size_t width =
            (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) ? 2 : 1;
        visit(i, width);
        i += width;
    }
}

}  // namespace velmora

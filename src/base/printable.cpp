/*
 * Both filters edit a copy; the UTF-8 one starts from the byte filter's result.
 */
#include "base/printable.h"

namespace velmora {

std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        } else if (u < 0x20 || u == 0x7F) {
            c = '?';
        }
    }
    return out;
}

std::string printable_utf8(std::string_view text) {
    std::string out = printable(text);
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    for (size_t at = out.find('\xC2'); at != std::string::npos && at + 1 < out.size();
         at = out.find('\xC2', at + 1)) {
        const auto next = static_cast<unsigned char>(out[at + 1]);
        if (next >= 0x80 && next <= 0x9F) {
            out.replace(at, 2, "?");
        }
    }
    return out;
}

}  // namespace velmora

/*
 * Drops blanks from GBK text by walking it in whole characters, so a trail byte is never compared
 * as a character of its own.
 */
#include "base/blanks.h"

namespace velmora {
namespace {

bool is_blank(std::string_view ch) {
    return ch == " " || ch == "　";
}

}  // namespace

std::string remove_blanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_gbk_char(text, [&](size_t at, size_t width) {
        if (!is_blank(text.substr(at, width))) {
            out.append(text.substr(at, width));
        }
    });
    return out;
}

// Blanks between other characters stay: " a b " gives first 1 and end 4, hence "a b". Text of
// blanks alone leaves first at npos and yields an empty string.
std::string trim_blanks(std::string_view text) {
    size_t first = std::string_view::npos;
    size_t end = 0;
    for_each_gbk_char(text, [&](size_t at, size_t width) {
        if (!is_blank(text.substr(at, width))) {
            if (first == std::string_view::npos) {
                first = at;
            }
            end = at + width;
        }
    });
    return first == std::string_view::npos ? std::string{}
                                           : std::string(text.substr(first, end - first));
}

}  // namespace velmora

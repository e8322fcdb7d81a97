#include "web/text_search.h"

#include <algorithm>

#include "web/byte_search.h"

namespace velmora {
namespace {

// Lets a caller write a double quote inside a marker.
std::string with_quotes(std::string_view marker) {
    static const std::string alias = "#引号";
    std::string out;
    size_t from = 0;
    for (size_t at = marker.find(alias); at != std::string_view::npos;
         at = marker.find(alias, from)) {
        out.append(marker.substr(from, at - from));
        out.push_back('"');
        from = at + alias.size();
    }
    out.append(marker.substr(from));
    return out;
}

unsigned char ascii_lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool matches_at(std::string_view text, size_t pos, std::string_view marker) {
    if (text.size() - pos < marker.size()) {
        return false;
    }
    for (size_t i = 0; i < marker.size(); ++i) {
        if (ascii_lower(static_cast<unsigned char>(text[pos + i])) !=
            ascii_lower(static_cast<unsigned char>(marker[i]))) {
            return false;
        }
    }
    return true;
}

// Finds `marker` at a character start at or after `from` (itself a character start).
size_t find_at_char_starts(std::string_view text, std::string_view marker, size_t from) {
    if (marker.empty()) {
        return from <= text.size() ? from : std::string_view::npos;
    }
    const auto first = ascii_lower(static_cast<unsigned char>(marker[0]));
    size_t pos = from;
    while (pos + marker.size() <= text.size()) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (ascii_lower(c) == first && matches_at(text, pos, marker)) {
            return pos;
        }
        pos += (c >= 0x80) ? 2 : 1;
    }
    return std::string_view::npos;
}

// First occurrence of `needle` in [from, to) of `text`, or npos.
size_t find_bytes(std::string_view text, std::string_view needle, size_t from, size_t to) {
    if (from > to || to - from < needle.size()) {
        return std::string_view::npos;
    }
    const size_t hit = first_bytes_in(text.substr(from, to - from), needle);
    return hit == std::string_view::npos ? hit : from + hit;
}

}  // namespace

std::string text_between(std::string_view text, std::string_view left, std::string_view right) {
    const std::string l = with_quotes(left);
    const std::string r = with_quotes(right);
    const size_t p = find_at_char_starts(text, l, 0);
    if (p == std::string_view::npos) {
        return {};
    }
    const size_t d = p + l.size();
    const size_t q = find_at_char_starts(text, r, d);
    if (q == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(d, q - d));
}

std::vector<std::string> texts_between_all(std::string_view text, std::string_view left,
                                           std::string_view right, std::string_view excluded) {
    // The pairs of the expression "(?<=L)((?!X).)*?(?=R)" searched afresh from the end of
    // each match, found with plain byte scans: for a left marker ending at p, the text runs
    // to the nearest R at or after p, and is a match only if no X starts before that R.
    std::vector<std::string> found;
    if (left.empty() || right.empty()) {
        return found;
    }
    size_t left_from = 0;  // never before the end of the previous match
    for (;;) {
        const size_t l = find_bytes(text, left, left_from, text.size());
        if (l == std::string_view::npos) {
            break;
        }
        const size_t p = l + left.size();
        const size_t q = find_bytes(text, right, p, text.size());
        if (q == std::string_view::npos) {
            break;  // no right marker after this left one, nor after any later one
        }
        // An X starting in [p, q) blocks every left marker that ends at or before it.
        const size_t x =
            excluded.empty()
                ? std::string_view::npos
                : find_bytes(text, excluded, p, std::min(text.size(), q + excluded.size() - 1));
        if (x != std::string_view::npos && x < q) {
            const size_t past_x = x + 1 > left.size() ? x + 1 - left.size() : 0;
            left_from = std::max(l + 1, past_x);
            continue;
        }
        found.emplace_back(text.substr(p, q - p));
        left_from = q;
    }
    return found;
}

}  // namespace velmora

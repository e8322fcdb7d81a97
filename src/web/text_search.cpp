#include "web/text_search.h"

#include <boost/regex.hpp>

#include "web/log.h"

namespace velmora {
namespace {

// Lets a caller write a double quote inside a marker.
std::string with_quotes(std::string_view marker) {
    static const std::string alias = "#引号";
    std::string out(marker);
    for (auto pos = out.find(alias); pos != std::string::npos; pos = out.find(alias, pos + 1)) {
        out.replace(pos, alias.size(), "\"");
    }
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

std::string regex_escaped(std::string_view literal) {
    static const std::string_view special = "\\.*+?^$()[]{}|";
    std::string out;
    out.reserve(literal.size() * 2);
    for (char c : literal) {
        if (special.find(c) != std::string_view::npos) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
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
    std::vector<std::string> found;
    std::string pattern = "(?<=" + regex_escaped(left) + ")";
    pattern += excluded.empty() ? std::string(".*?") : "((?!" + regex_escaped(excluded) + ").)*?";
    pattern += "(?=" + regex_escaped(right) + ")";

    boost::regex expression;
    try {
        expression.assign(pattern, boost::regex::perl | boost::regex::mod_s);
    } catch (const boost::regex_error&) {
        return found;
    }

    const char* const end = text.data() + text.size();
    const char* start = text.data();
    boost::cmatch match;
    try {
        // Without match_prev_avail each search starts afresh: a look-behind never sees the
        // bytes before the end of the previous match.
        while (start <= end && boost::regex_search(start, end, match, expression)) {
            found.emplace_back(match[0].first, match[0].second);
            const char* next = match[0].second;
            if (next == start && match[0].length() == 0) {
                if (next == end) {
                    break;
                }
                ++next;  // an empty match at the start would be found again
            }
            start = next;
        }
    } catch (const std::runtime_error&) {
        // Boost gives up on pathological inputs; keep what was found so far.
        log_warning("texts_between_all: the page was too complex to search to its end");
    }
    return found;
}

}  // namespace velmora

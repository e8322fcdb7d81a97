#pragma once
// The search as the portal pages were first read: a look-behind, a lazy run that never holds
// X, and a look-ahead, searched afresh from the end of each match (Boost.Regex). The byte
// scan of texts_between_all must find the same pairs; a test and a fuzz target check it.

#include <boost/regex.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace velmora::test {

inline std::vector<std::string> reference_pairs(const std::string& text, const std::string& left,
                                                const std::string& right,
                                                const std::string& excluded) {
    auto escape = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (std::string_view("\\.*+?^$()[]{}|").find(c) != std::string_view::npos)
                out += '\\';
            out += c;
        }
        return out;
    };
    boost::regex re(
        "(?<=" + escape(left) + ")((?!" + escape(excluded) + ").)*?(?=" + escape(right) + ")",
        boost::regex::perl | boost::regex::mod_s);
    std::vector<std::string> out;
    const char* start = text.data();
    const char* end = text.data() + text.size();
    boost::cmatch m;
    while (start <= end && boost::regex_search(start, end, m, re)) {
        out.emplace_back(m[0].first, m[0].second);
        start = m[0].second == start ? start + 1 : m[0].second;
    }
    return out;
}

}  // namespace velmora::test

// texts_between_all against the look-behind expression it replaced (Boost.Regex), and
// text_between on any bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <boost/regex.hpp>

#include "fuzz_check.h"
#include "web/text_search.h"

namespace {

std::vector<std::string> reference_pairs(const std::string& text, const std::string& left,
                                         const std::string& right, const std::string& excluded) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string left = input.ConsumeRandomLengthString(6);
    const std::string right = input.ConsumeRandomLengthString(6);
    const std::string excluded = input.ConsumeRandomLengthString(4);
    const std::string text = input.ConsumeRemainingBytesAsString();

    const std::string between = velmora::text_between(text, left, right);
    FUZZ_CHECK(between.size() <= text.size());

    // Markers with a zero byte cannot be written into the expression; the pages hold none.
    if (left.empty() || right.empty() || excluded.empty() || text.size() > 300 ||
        (left + right + excluded).find('\0') != std::string::npos) {
        return 0;
    }
    std::vector<std::string> expected;
    try {
        expected = reference_pairs(text, left, right, excluded);
    } catch (const std::runtime_error&) {
        return 0;  // the expression engine gave up on this input
    }
    FUZZ_CHECK(velmora::texts_between_all(text, left, right, excluded) == expected);
    return 0;
}

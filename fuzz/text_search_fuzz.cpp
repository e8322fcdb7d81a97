// texts_between_all against the look-behind expression it replaced (Boost.Regex), and
// text_between on any bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "support/look_behind_reference.h"
#include "web/text_search.h"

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
        expected = velmora::test::reference_pairs(text, left, right, excluded);
    } catch (const std::runtime_error&) {
        return 0;  // the expression engine gave up on this input
    }
    FUZZ_CHECK(velmora::texts_between_all(text, left, right, excluded) == expected);
    return 0;
}

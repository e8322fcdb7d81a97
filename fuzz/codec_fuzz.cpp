// Percent escapes, Base64 and the GBK / UTF-8 conversions on any bytes: no crash, and the
// round trips that are defined give the text back.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

#include "fuzz_support.h"
#include "web/text_codec.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const bool flag = input.ConsumeBool();
    const std::string text = input.ConsumeRemainingBytesAsString();

    url_decode(text, flag);
    std::string without_zero = text;
    without_zero.erase(std::remove(without_zero.begin(), without_zero.end(), '\0'),
                       without_zero.end());
    FUZZ_CHECK(url_decode(url_encode(text, flag, false), false) == without_zero);

    base64_decode(text, flag);

    // Any bytes become UTF-8; once there, GBK and back is stable.
    const std::string utf8 = gbk_to_utf8(text);
    const std::string gbk = utf8_to_gbk(utf8);
    FUZZ_CHECK(utf8_to_gbk(gbk_to_utf8(gbk)) == gbk);
    utf8_body_to_gbk(text);
    const std::u16string wide = text_to_wide(text, flag ? code_page_utf8 : code_page_gbk);
    wide_to_text(wide, flag ? code_page_gbk : code_page_utf8);
    return 0;
}

// A course comment page: the reflection pool and its cleaned items.

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "portal/comments.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    ReflectionSource source;
    for (const std::string& item : parse_comment_page(page, source)) {
        cleaned_reflection(item);
    }
    return 0;
}

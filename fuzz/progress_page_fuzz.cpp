// The play and progress pages: minutes done.

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "portal/playback.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    // An empty page must therefore give an empty text: a default of "0" would fail, 1 being over
    // 0.
    FUZZ_CHECK(minutes_done_from(page).size() <= page.size());
    return 0;
}

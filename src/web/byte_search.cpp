/*
 * Finds the first place of needle in range with memmem, which goes by lengths, so zero bytes are
 * ordinary data; the hit becomes an offset, or npos for none.
 */
#include "web/byte_search.h"

#include <string.h>

namespace velmora {

size_t first_bytes_in(std::string_view range, std::string_view needle) {
    const void* hit = ::memmem(range.data(), range.size(), needle.data(), needle.size());
    return hit == nullptr ? std::string_view::npos
                          : static_cast<size_t>(static_cast<const char*>(hit) - range.data());
}

}  // namespace velmora

#include "web/byte_search.h"

namespace velmora {

// No memmem in the Windows C library: the standard search, on the same bytes.
size_t first_bytes_in(std::string_view range, std::string_view needle) {
    return range.find(needle);
}

}  // namespace velmora

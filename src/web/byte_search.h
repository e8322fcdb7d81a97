#pragma once
// The plain byte search under the text search: the C library's own (memmem) where it has one.

#include <cstddef>
#include <string_view>

namespace velmora {

// Where `needle` first starts in `range`, or npos.
size_t first_bytes_in(std::string_view range, std::string_view needle);

}  // namespace velmora

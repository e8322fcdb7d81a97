#include "base/path_text.h"

namespace velmora {

// As UTF-8 explicitly: the narrow forms would go through the C library's code page.
std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string utf8_with_slashes(const std::filesystem::path& path) {
    return utf8_of(path.generic_wstring());
}

}  // namespace velmora

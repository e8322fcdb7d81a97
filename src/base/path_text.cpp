/*
 * Text and path convert with no re-encoding, so bytes that are not valid UTF-8 pass unchanged.
 */
#include "base/path_text.h"

namespace velmora {

std::filesystem::path path_from_utf8(std::string_view text) {
    return std::filesystem::path(text);
}

std::string utf8_of(const std::filesystem::path& path) {
    return path.string();
}

std::string utf8_with_slashes(const std::filesystem::path& path) {
    return utf8_of(path);
}

}  // namespace velmora

#pragma once
// Paths to and from UTF-8 text. On Windows std::filesystem reads and writes narrow strings in
// the C library's code page, not UTF-8, and throws on a character that code page lacks (a
// user folder in Chinese, say): every path the program builds from text, shows or logs goes
// through these.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

inline std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

inline std::string utf8_of(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
#else
    return path.string();
#endif
}

}  // namespace velmora

#pragma once
// Paths to and from UTF-8 text. On Windows std::filesystem reads and writes narrow strings in
// the C library's code page, not UTF-8, and throws on a character that code page lacks (a
// user folder in Chinese, say): every path the program builds from text, shows or logs goes
// through these. On POSIX a path is its bytes.

#include <filesystem>
#include <string>
#include <string_view>

namespace velmora {

std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

// The same with "/" between the parts on Windows too, for a reader that takes no other
// separator; on POSIX the path as it stands.
std::string utf8_with_slashes(const std::filesystem::path& path);

}  // namespace velmora

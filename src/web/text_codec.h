#pragma once
// Conversions at the edges: GBK <-> UTF-8 <-> UTF-16, percent escapes, Base64.
// The system's own texts are GBK (code page 936). None of these fail: characters a target
// lacks become its default character ('?' for GBK), invalid input becomes U+FFFD.

#include <string>
#include <string_view>

namespace velmora {

inline constexpr int code_page_gbk = 936;
inline constexpr int code_page_utf8 = 65001;

std::u16string text_to_wide(std::string_view text, int code_page = code_page_utf8);
std::string wide_to_text(std::u16string_view wide, int code_page = code_page_gbk);

std::string utf8_to_gbk(std::string_view text);
std::string gbk_to_utf8(std::string_view text);

// As utf8_to_gbk, but first joins a base character and a following combining mark into
// one precomposed character where Unicode has one (reply bodies from UTF-8 pages).
std::string utf8_body_to_gbk(std::string_view body);

// "%XX" becomes one byte (a decoded zero byte adds nothing); "+" stays "+". A "%" without
// two hexadecimal digits after it is kept as it is.
std::string url_decode(std::string_view text, bool from_utf8);

// Every byte becomes "%XX" except, with keep_unreserved, "-", "." and ASCII letters and
// digits. With as_utf8 the GBK text is first converted to UTF-8.
std::string url_encode(std::string_view text, bool keep_unreserved, bool as_utf8);

// Blanks and CR LF pairs are ignored; a short last group is filled with "A"; a character
// outside the alphabet ("=" too) ends its group, and in the last group the bytes its
// missing characters would carry are dropped.
std::string base64_decode(std::string_view text, bool strip_trailing_zero_bytes);
// Standard Base64 with "=" padding, on one line.
std::string base64_encode(std::string_view bytes);

// A byte as two upper-case hexadecimal digits, appended; and one digit's value (either
// case), -1 for anything else.
void append_hex(std::string& out, unsigned char byte);
int hex_digit_value(char c);

}  // namespace velmora

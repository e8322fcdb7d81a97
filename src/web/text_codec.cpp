/*
 * Converts text between GBK and UTF-8 and between raw bytes and their percent-escaped or Base64
 * forms. Character set changes pass through UTF-16, while the escape and Base64 routines work on
 * plain bytes and call the converters only when asked. Malformed escapes and Base64 are not
 * reported: the decoders carry on with what they can read. Nothing is kept between calls.
 */
#include "web/text_codec.h"

#include <algorithm>

namespace velmora {
namespace {

// Sets `width` only when it returns true, so the caller can step over one or two bytes.
bool is_blank_at(std::string_view text, size_t i, size_t& width) {
    if (text[i] == ' ') {
        width = 1;
        return true;
    }
    if (static_cast<unsigned char>(text[i]) == 0xA1 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0xA1) {
        width = 2;  // the full-width space in GBK
        return true;
    }
    return false;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}  // namespace

std::string utf8_to_gbk(std::string_view text) {
    return wide_to_text(text_to_wide(text, code_page_utf8), code_page_gbk);
}

std::string gbk_to_utf8(std::string_view text) {
    return wide_to_text(text_to_wide(text, code_page_gbk), code_page_utf8);
}

std::string url_decode(std::string_view text, bool from_utf8) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int hi = hex_digit_value(text[i + 1]);
            int lo = hex_digit_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                char byte = static_cast<char>(hi * 16 + lo);
                if (byte != '\0') {
                    out.push_back(byte);
                }
                // The loop's own increment passes the third character of the escape.
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    // Conversion waits until all escapes are decoded, because one UTF-8 character may be spread
    // over several of them.
    return from_utf8 ? utf8_to_gbk(out) : out;
}

std::string url_encode(std::string_view text, bool keep_unreserved, bool as_utf8) {
    const std::string bytes = as_utf8 ? gbk_to_utf8(text) : std::string(text);
    std::string out;
    out.reserve(bytes.size() * 3);
    // The unsigned type keeps bytes from 0x80 up positive. Each byte is escaped separately, so a
    // character of three UTF-8 bytes becomes nine characters, which is the worst case reserved
    // above.
    for (unsigned char c : bytes) {
        bool unreserved = c == '-' || c == '.' || (c >= '0' && c <= '9') ||
                          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (keep_unreserved && unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            append_hex(out, c);
        }
    }
    return out;
}

std::string base64_decode(std::string_view text, bool strip_trailing_zero_bytes) {
    std::string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t width = 0;
        if (is_blank_at(text, i, width)) {
            // Only the pair is skipped; a lone CR or LF is copied and later ends its group like
            // other characters outside the alphabet.
            i += width;
        } else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            i += 2;
        } else {
            // A two-byte character is copied whole, so its second byte never pairs with
            // the next character into a full-width space.
            size_t n = (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size()) ? 2 : 1;
            clean.append(text.substr(i, n));
            i += n;
        }
    }

    std::string out;
    out.reserve(clean.size() / 4 * 3 + 3);
    for (size_t g = 0; g < clean.size(); g += 4) {
        const bool last = g + 4 >= clean.size();
        unsigned bits = 0;
        int valid = 0;
        for (int k = 0; k < 4; ++k) {
            // The filler "A" has value 0 and counts as valid, so an unpadded end still yields
            // three bytes: "QUI" gives "AB" and a zero byte, while "QUI=" gives just "AB".
            char c = g + k < clean.size() ? clean[g + k] : 'A';
            int v = base64_value(c);
            if (v < 0) {
                break;  // ends the reading of this group; the rest count as zero bits
            }
            // The four 6-bit values fill 24 bits from the top, with shifts of 18, 12, 6 and 0.
            bits |= static_cast<unsigned>(v) << (18 - 6 * k);
            ++valid;
        }
        int keep = 3;
        // Two valid characters carry one whole byte, three carry two, and one carries none. An
        // earlier group that was cut short still gives three bytes: "QQ==QUJD" decodes to "A", two
        // zero bytes and "ABC".
        if (last && valid < 4) {
            keep = valid > 0 ? valid - 1 : 0;
        }
        for (int b = 0; b < keep; ++b) {
            out.push_back(static_cast<char>((bits >> (16 - 8 * b)) & 0xFF));
        }
    }
    if (strip_trailing_zero_bytes) {
        while (!out.empty() && out.back() == '\0') {
            out.pop_back();
        }
    }
    return out;
}

// The byte is unsigned so that the shift gives an index from 0 to 15; 0x2F appends "2F".
void append_hex(std::string& out, unsigned char byte) {
    static const char digits[] = "0123456789ABCDEF";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups, since a partial group also takes four characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = std::min<size_t>(3, bytes.size() - i);
        // Input bytes sit at the top of 24 bits and absent ones stay zero. For "AB" the value is
        // 0x414200, which gives "QUI" and then "=" in place of the absent third byte.
        unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) {
            value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (left > 2) {
            value |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += alphabet[(value >> 18) & 63];
        out += alphabet[(value >> 12) & 63];
        out += left > 1 ? alphabet[(value >> 6) & 63] : '=';
        out += left > 2 ? alphabet[value & 63] : '=';
    }
    return out;
}

}  // namespace velmora

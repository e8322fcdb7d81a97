// GBK, UTF-8 and UTF-16 through iconv, and the joining of combining marks through ICU.

#include <iconv.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cerrno>

#include "web/text_codec.h"

namespace velmora {
namespace {

// Converts text between a code page and UTF-16, and UTF-8 bodies to GBK, putting a substitute
// where a character cannot be converted. Both directions work alike: convert stops at a bad
// sequence, the caller writes the substitute, steps past it and calls again with the same
// pointers. UTF-16 passes through iconv as little-endian bytes, and utf8_body_to_gbk goes by way
// of UTF-16 to join combining marks before encoding. The result is empty when iconv cannot open
// the conversion.
const char* iconv_name(int code_page) {
    return code_page == code_page_utf8 ? "UTF-8" : "CP936";
}

// One iconv descriptor, closed on scope exit.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // iconv_open signals failure with -1 cast to its handle type, so a null test would miss it.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can; returns false at an invalid or incomplete sequence
    // (in/in_left then point at it). Output grows as needed.
    bool convert(char*& in, size_t& in_left, std::string& out) {
        while (in_left > 0) {
            char buffer[4096];
            char* dst = buffer;
            size_t dst_left = sizeof buffer;
            size_t rc = iconv(cd_, &in, &in_left, &dst, &dst_left);
            out.append(buffer, sizeof buffer - dst_left);
            // E2BIG means the 4096-byte buffer filled up: its contents are already appended, so
            // the loop goes on from where iconv stopped.
            if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

std::u16string from_utf16le(const std::string& bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        // The casts to unsigned char stop a byte of 0x80 or above from sign-extending into the
        // other half; 2D 4E gives 0x4E2D.
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return out;
}

std::string to_utf16le(std::u16string_view wide) {
    std::string bytes(wide.size() * 2, '\0');
    for (size_t i = 0; i < wide.size(); ++i) {
        bytes[2 * i] = static_cast<char>(wide[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(wide[i] >> 8);
    }
    return bytes;
}

}  // namespace

std::u16string text_to_wide(std::string_view text, int code_page) {
    Iconv cd("UTF-16LE", iconv_name(code_page));
    std::string out;
    if (!cd.ok()) {
        return {};
    }
    std::string input(text);
    char* in = input.data();
    size_t in_left = input.size();
    while (!cd.convert(in, in_left, out)) {
        out.append("\xFD\xFF", 2);  // U+FFFD, little-endian
        // Drops one byte, not a whole sequence, so a valid character right after a bad byte is
        // still read.
        ++in;
        --in_left;
    }
    return from_utf16le(out);
}

std::string wide_to_text(std::u16string_view wide, int code_page) {
    Iconv cd(iconv_name(code_page), "UTF-16LE");
    std::string out;
    if (!cd.ok()) {
        return {};
    }
    std::string input = to_utf16le(wide);
    char* in = input.data();
    size_t in_left = input.size();
    while (!cd.convert(in, in_left, out)) {
        out.push_back('?');
        // Skip the whole character: a surrogate pair is two units.
        size_t unit = (input.size() - in_left) / 2;
        // The bytes consumed give the index in wide, at two per unit: with 6 bytes of input and 4
        // left, unit is 1.
        size_t skip =
            (U16_IS_LEAD(wide[unit]) && unit + 1 < wide.size() && U16_IS_TRAIL(wide[unit + 1])) ? 4
                                                                                                : 2;
        skip = std::min(skip, in_left);
        in += skip;
        in_left -= skip;
    }
    return out;
}
std::string utf8_body_to_gbk(std::string_view body) {
    std::u16string wide = text_to_wide(body, code_page_utf8);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) {
        return wide_to_text(wide, code_page_gbk);
    }
    std::u16string composed;
    composed.reserve(wide.size());
    UChar32 base = -1;  // the last code point written, while it may still take a mark
    size_t base_at = 0;
    for (size_t i = 0; i < wide.size();) {
        UChar32 c;
        U16_NEXT(wide.data(), i, wide.size(), c);
        if (base >= 0 && (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0) {
            UChar32 joined = nfc->composePair(base, c);
            if (joined >= 0) {
                // Cuts off the base, be it one unit or two, to write the joined character in its
                // place. base_at stays valid, so marks can stack: u, U+0308 and U+030C become
                // U+00FC, then U+01DA.
                composed.resize(base_at);
                char16_t units[2];
                size_t n = 0;
                U16_APPEND_UNSAFE(units, n, joined);
                composed.append(units, n);
                base = joined;
                continue;
            }
        }
        base_at = composed.size();
        char16_t units[2];
        size_t n = 0;
        U16_APPEND_UNSAFE(units, n, c);
        composed.append(units, n);
        // A mark that did not join becomes the base itself, so a following mark is tried against
        // it, not against the letter before.
        base = c;
    }
    return wide_to_text(composed, code_page_gbk);
}

}  // namespace velmora

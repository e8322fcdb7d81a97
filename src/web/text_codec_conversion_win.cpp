// GBK (code page 936), UTF-8 and UTF-16 through the system's own conversions. The results
// match the iconv ones of the Linux build: an invalid byte becomes U+FFFD and the next byte
// is read afresh; a character the target lacks becomes '?' (a surrogate pair one '?').

#include <windows.h>

#include <algorithm>
#include <string>

#include "web/text_codec.h"

namespace velmora {
namespace {

constexpr wchar_t replacement_char = 0xFFFD;

bool is_lead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_trail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The whole text converted, or false at the first byte that is not part of a character.
bool to_wide_strict(std::string_view text, int code_page, std::wstring& out) {
    out.clear();
    if (text.empty()) {
        return true;
    }
    const int length = static_cast<int>(text.size());
    const int needed =
        MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0) {
        return false;
    }
    out.resize(static_cast<size_t>(needed));
    return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), length, out.data(),
                               needed) == needed;
}

// How many bytes the character starting at `lead` may take.
size_t character_width(unsigned char lead, int code_page) {
    if (lead < 0x80) {
        return 1;
    }
    if (code_page == code_page_utf8) {
        return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    }
    return IsDBCSLeadByteEx(static_cast<UINT>(code_page), lead) ? 2 : 1;
}

// The units converted, or false when the target has no character for them.
bool from_wide_strict(std::wstring_view wide, int code_page, std::string& out) {
    out.clear();
    if (wide.empty()) {
        return true;
    }
    const int length = static_cast<int>(wide.size());
    // UTF-8 is told to refuse a lone surrogate; GBK to say when it put its default in.
    const DWORD flags = code_page == code_page_utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL* used = code_page == code_page_utf8 ? nullptr : &used_default;
    const int needed = WideCharToMultiByte(static_cast<UINT>(code_page), flags, wide.data(), length,
                                           nullptr, 0, nullptr, used);
    if (needed <= 0 || used_default) {
        return false;
    }
    out.resize(static_cast<size_t>(needed));
    return WideCharToMultiByte(static_cast<UINT>(code_page), flags, wide.data(), length,
                               out.data(), needed, nullptr, used) == needed &&
           !used_default;
}

// True for a combining mark of the Basic Multilingual Plane (nonspacing, diacritic or vowel).
bool is_mark(char32_t c) {
    if (c > 0xFFFF) {
        return false;
    }
    const wchar_t unit = static_cast<wchar_t>(c);
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE3, &unit, 1, &type) &&
           (type & (C3_NONSPACING | C3_DIACRITIC | C3_VOWELMARK)) != 0;
}

void append_code_point(std::u16string& out, char32_t c) {
    if (c > 0xFFFF) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

char32_t next_code_point(std::u16string_view wide, size_t& i) {
    const char16_t unit = wide[i++];
    if (is_lead(unit) && i < wide.size() && is_trail(wide[i])) {
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (wide[i++] - 0xDC00);
    }
    return unit;
}

// The one character that a base and a mark compose to, or 0 when they do not.
char32_t compose_pair(char32_t base, char32_t mark) {
    std::u16string pair;
    append_code_point(pair, base);
    append_code_point(pair, mark);
    wchar_t composed[8];
    const int n = NormalizeString(NormalizationC, reinterpret_cast<const wchar_t*>(pair.data()),
                                  static_cast<int>(pair.size()), composed, 8);
    if (n <= 0) {
        return 0;
    }
    const std::u16string_view result(reinterpret_cast<const char16_t*>(composed),
                                     static_cast<size_t>(n));
    size_t i = 0;
    const char32_t joined = next_code_point(result, i);
    return i == result.size() && joined != base ? joined : 0;
}

}  // namespace

std::u16string text_to_wide(std::string_view text, int code_page) {
    std::wstring wide;
    if (to_wide_strict(text, code_page, wide)) {
        return std::u16string(wide.begin(), wide.end());
    }
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t width =
            std::min(character_width(static_cast<unsigned char>(text[i]), code_page),
                     text.size() - i);
        if (to_wide_strict(text.substr(i, width), code_page, wide)) {
            out.append(wide.begin(), wide.end());
            i += width;
        } else {
            out.push_back(replacement_char);
            ++i;
        }
    }
    return out;
}

std::string wide_to_text(std::u16string_view wide, int code_page) {
    const std::wstring_view units(reinterpret_cast<const wchar_t*>(wide.data()), wide.size());
    std::string out;
    if (from_wide_strict(units, code_page, out)) {
        return out;
    }
    out.clear();
    std::string one;
    for (size_t i = 0; i < units.size();) {
        const size_t width =
            (is_lead(wide[i]) && i + 1 < wide.size() && is_trail(wide[i + 1])) ? 2 : 1;
        if (from_wide_strict(units.substr(i, width), code_page, one)) {
            out += one;
        } else {
            out.push_back('?');
        }
        i += width;
    }
    return out;
}

std::string utf8_body_to_gbk(std::string_view body) {
    const std::u16string wide = text_to_wide(body, code_page_utf8);
    std::u16string composed;
    composed.reserve(wide.size());
    char32_t base = 0;  // the last code point written, while it may still take a mark
    bool have_base = false;
    size_t base_at = 0;
    for (size_t i = 0; i < wide.size();) {
        const char32_t c = next_code_point(wide, i);
        if (have_base && is_mark(c)) {
            if (const char32_t joined = compose_pair(base, c); joined != 0) {
                composed.resize(base_at);
                append_code_point(composed, joined);
                base = joined;
                continue;
            }
        }
        base_at = composed.size();
        append_code_point(composed, c);
        base = c;
        have_base = true;
    }
    return wide_to_text(composed, code_page_gbk);
}

}  // namespace velmora

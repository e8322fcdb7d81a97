#include "base/numbers.h"

#include <charconv>

namespace velmora {
namespace {

// The span of the leading number: blanks, sign, digits, and a fraction when digits follow.
// Table cells come with line breaks and tabs before the figure.
std::string leading_part(std::string_view text, bool with_fraction) {
    size_t i = 0;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
        ++i;
    }
    std::string out;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-') {
            out += '-';  // from_chars takes no "+"
        }
        ++i;
    }
    bool digits = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        out += text[i++];
        digits = true;
    }
    if (with_fraction && i < text.size() && text[i] == '.') {
        std::string fraction = ".";
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            fraction += text[i++];
        }
        if (fraction.size() > 1) {
            out += fraction;
            digits = true;
        }
    }
    return digits ? out : std::string{};
}

// '.' whatever LC_NUMERIC says: a desktop in a decimal-comma language must read "10.5" as
// ten and a half and write 3.5 as "3.5".
std::string general_text(double value, int precision) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}

}  // namespace

double leading_number(std::string_view text) {
    const std::string part = leading_part(text, true);
    double value = 0;
    if (!part.empty()) {
        const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
        if (result.ec != std::errc{}) {
            return 0;  // out of range
        }
    }
    return value;
}

long long leading_integer(std::string_view text) {
    const std::string part = leading_part(text, false);
    long long value = 0;
    if (!part.empty()) {
        const auto result = std::from_chars(part.data(), part.data() + part.size(), value);
        if (result.ec != std::errc{}) {
            return 0;
        }
    }
    return value;
}

std::string number_text(double value) {
    return general_text(value, 13);
}

std::string number_text(float value) {
    return general_text(static_cast<double>(value), 6);
}

}  // namespace velmora

/*
 * Reads numbers from the front of texts and writes them back as short texts. Both readers first
 * cut out the numeric span with one shared scanner, so the C library's parsers see only sign,
 * digits and fraction, and an empty span means 0.
 */
#include "web/numbers.h"

#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

// The span of the leading number: blanks, sign, digits, and a fraction when digits follow.
std::string leading_part(std::string_view text, bool with_fraction) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    std::string out;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        out += text[i++];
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
        // A point counts only with a digit after it: "5." gives "5", ".5" stays ".5", and a lone
        // "-" ends as an empty span.
        if (fraction.size() > 1) {
            out += fraction;
            digits = true;
        }
    }
    return digits ? out : std::string{};
}

}  // namespace

double leading_number(std::string_view text) {
    const std::string part = leading_part(text, true);
    return part.empty() ? 0.0 : std::strtod(part.c_str(), nullptr);
}

long long leading_integer(std::string_view text) {
    const std::string part = leading_part(text, false);
    // A value beyond the range of long long is clamped to its nearest limit by strtoll.
    return part.empty() ? 0 : std::strtoll(part.c_str(), nullptr, 10);
}

std::string number_text(double value) {
    char buffer[48];
    // Thirteen digits hide binary rounding, so 0.1 + 0.2 gives "0.3"; from 1e13 upwards %g
    // switches to exponent form.
    std::snprintf(buffer, sizeof buffer, "%.13g", value);
    return buffer;
}

std::string number_text(float value) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(value));
    return buffer;
}

}  // namespace velmora

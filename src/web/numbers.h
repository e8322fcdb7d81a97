#pragma once
// Numbers travel as texts (pages, labels, the notice record) and are read back by their
// leading numeric part.

#include <string>
#include <string_view>

namespace velmora {

// The leading number of a text ("12 min/30" gives 12, " -1.5x" gives -1.5), 0 when there is
// none. Leading blanks are skipped; no exponent, hexadecimal or "inf" forms.
double leading_number(std::string_view text);

// The leading whole number of a text ("45000ms" gives 45000), 0 when there is none.
long long leading_integer(std::string_view text);

// Up to 13 (double) or 6 (single precision) significant digits, no trailing zeros.
std::string number_text(double value);
std::string number_text(float value);

// Decimal comparisons allow 0.0000001.
inline bool reaches(double a, double b) {
    return a - b >= -0.0000001;
}
inline bool exceeds(double a, double b) {
    return a - b > 0.0000001;
}

}  // namespace velmora

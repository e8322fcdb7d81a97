#pragma once
// Numbers travel as texts (pages, labels, the notice record) and are read back by their
// leading numeric part.

#include <string>
#include <string_view>

namespace velmora {

// The leading number of a text ("12 min/30" gives 12, " -1.5x" gives -1.5), 0 when there is
// none. Leading blanks, tabs and line breaks are skipped; no exponent, hexadecimal or "inf"
// forms. The decimal point is '.' whatever the locale.
double leading_number(std::string_view text);

// The leading whole number of a text ("45000ms" gives 45000), 0 when there is none.
long long leading_integer(std::string_view text);

// Up to 13 (double) or 6 (single precision) significant digits, no trailing zeros, '.' as
// the decimal point whatever the locale.
std::string number_text(double value);
std::string number_text(float value);

// Decimal comparisons allow 0.0000001.
inline bool reaches(double a, double b) {
    return a - b >= -0.0000001;
}
inline bool exceeds(double a, double b) {
    return a - b > 0.0000001;
}

// Hours are sums of decimal figures (0.8 + 1.8 + 1.8 + 0.6), which binary arithmetic leaves
// a hair short of their decimal value: an hour figure reaches a threshold within half a
// thousandth of an hour.
inline constexpr double hours_tolerance = 0.0005;
inline bool hours_reach(double a, double b) {
    return a - b >= -hours_tolerance;
}

}  // namespace velmora

#pragma once
// Reading pages by text markers. Texts are GBK bytes; a byte of 0x80 or above starts a
// two-byte character.

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The bytes between the first `left` and the first `right` after it; empty when either is
// missing. ASCII letters match in any case, matches start only at character starts, and
// the quote alias in a marker (a hash and the two characters for "quote mark") stands
// for a double quote.
std::string text_between(std::string_view text, std::string_view left, std::string_view right);

// Every text between a `left` and the nearest `right` after it, in order, case-sensitive,
// skipping pairs whose content holds `excluded` (callers pass ".*"). Markers and the
// excluded text are literal. Empty list when nothing matches.
std::vector<std::string> texts_between_all(std::string_view text, std::string_view left,
                                           std::string_view right,
                                           std::string_view excluded = ".*");

}  // namespace velmora

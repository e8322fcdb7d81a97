#pragma once
// Text from outside (the portal is plain HTTP: anyone on the path can write its pages) made
// safe for a terminal, the journal or a log: escape sequences must not reach them.

#include <string>
#include <string_view>

namespace velmora {

// C0 control bytes and DEL become '?', tabs and line breaks a blank. Safe for GBK text too:
// no GBK trail byte is below 0x40 or 0x7F.
std::string printable(std::string_view text);
// The same for UTF-8 text, and also the C1 controls (U+0080..U+009F), which some terminals
// obey as well.
std::string printable_utf8(std::string_view text);

}  // namespace velmora

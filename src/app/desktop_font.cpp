#include "app/desktop_font.h"

namespace velmora {

// The desktop's own font stays: fontconfig falls back to one with Chinese glyphs.
void choose_desktop_font() {}

}  // namespace velmora

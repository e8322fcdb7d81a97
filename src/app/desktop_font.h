#pragma once
// The program's font, where a system's default one has no Chinese glyphs.

namespace velmora {

// Call once the QApplication is made.
void choose_desktop_font();

}  // namespace velmora

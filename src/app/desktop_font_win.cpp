#include "app/desktop_font.h"

#include "gui/dialogs.h"

namespace velmora {

// Windows' message font is a Latin one, and Qt would not always fall back from it.
void choose_desktop_font() {
    choose_chinese_font();
}

}  // namespace velmora

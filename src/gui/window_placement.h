#pragma once
// Where a window opens: inside the available area of its screen (never past an edge or under
// a panel), centred on the window it belongs to, else on the screen.

class QWidget;

namespace velmora {

// Call before the window is first shown. A window larger than the area opens at the area's
// size; a window of a fixed design does not maximise into empty space.
void place_on_screen(QWidget* window, const QWidget* parent = nullptr);

}  // namespace velmora

#include "gui/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace velmora {

void place_on_screen(QWidget* window, const QWidget* parent) {
    QScreen* screen = parent != nullptr && parent->screen() != nullptr ? parent->screen()
                      : window->screen() != nullptr                    ? window->screen()
                                                    : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // A design is drawn for its size: larger, a maximised window would only add empty space.
    window->setMaximumSize(window->maximumSize().boundedTo(window->size().expandedTo(
        window->minimumSize())));
    const QSize size = window->size().boundedTo(area.size());
    if (size != window->size()) {
        window->setMinimumSize(window->minimumSize().boundedTo(size));
        window->resize(size);
    }
    const QPoint centre = parent != nullptr && parent->isVisible()
                              ? parent->frameGeometry().center()
                              : area.center();
    QRect placed(QPoint(0, 0), window->size());
    placed.moveCenter(centre);
    placed.moveLeft(std::clamp(placed.left(), area.left(),
                               std::max(area.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(),
                              std::max(area.top(), area.bottom() + 1 - placed.height())));
    window->move(placed.topLeft());
}

}  // namespace velmora

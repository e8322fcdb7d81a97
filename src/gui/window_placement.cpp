#include "gui/window_placement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace velmora {
namespace {

// A design drawn larger than the screen (a large scale factor on a small screen) keeps its
// layout inside a scroll area, so every control can still be reached.
void scroll_design(QWidget* window) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        if (main->centralWidget() == nullptr || main->centralWidget()->layout() != nullptr) {
            delete scroll;  // none, or a laid-out one, which shrinks by itself
            return;
        }
        QWidget* central = main->takeCentralWidget();
        central->setMinimumSize(central->size());
        scroll->setWidget(central);
        main->setCentralWidget(scroll);
        return;
    }
    if (window->layout() != nullptr) {
        delete scroll;  // a laid-out window shrinks by itself
        return;
    }
    auto* content = new QWidget;
    content->setFixedSize(window->size());
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) {
            continue;
        }
        const bool hidden = child->isHidden();
        child->setParent(content);
        child->setHidden(hidden);
    }
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
}

bool fixed_design(const QWidget* window) {
    if (const auto* main = qobject_cast<const QMainWindow*>(window)) {
        return main->centralWidget() != nullptr && main->centralWidget()->layout() == nullptr;
    }
    return window->layout() == nullptr;
}

}  // namespace

void place_on_screen(QWidget* window, const QWidget* parent) {
    QScreen* screen = parent != nullptr && parent->screen() != nullptr ? parent->screen()
                      : window->screen() != nullptr                    ? window->screen()
                                                    : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // A laid-out window nobody sized takes its layout's size only when shown: take it now,
    // so that it is placed at the size it will have.
    if (!window->isVisible() && !window->testAttribute(Qt::WA_Resized) && !fixed_design(window)) {
        window->adjustSize();
    }
    // A fixed design is drawn for its size: larger, a maximised window would only add empty
    // space. A laid-out window (the supervisor's table) grows as the user likes.
    if (fixed_design(window)) {
        window->setMaximumSize(
            window->maximumSize().boundedTo(window->size().expandedTo(window->minimumSize())));
    }
    QSize size = window->size().boundedTo(area.size());
    if (size != window->size()) {
        // Room for the one scroll bar the cut side needs, so the other side does not scroll
        // for the want of it.
        const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (size.height() < window->height()) {
            size.setWidth(std::min(area.width(), size.width() + bar));
        }
        if (size.width() < window->width()) {
            size.setHeight(std::min(area.height(), size.height() + bar));
        }
        scroll_design(window);
        window->setMinimumSize(window->minimumSize().boundedTo(size));
        window->setMaximumSize(window->maximumSize().expandedTo(size));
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

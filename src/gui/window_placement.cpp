#include "gui/window_placement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace velmora {
namespace {

// The row of buttons a fixed design ends with (启动软件, 退出 …): every direct child that lies
// wholly below all the others, when they are all push buttons. Its top, or -1 for none.
int action_row_top(const QWidget* design) {
    const auto children = design->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    int lowest_bottom = -1;
    const QWidget* lowest = nullptr;
    for (const QWidget* child : children) {
        if (!child->isWindow() && !child->isHidden() && child->geometry().bottom() > lowest_bottom) {
            lowest_bottom = child->geometry().bottom();
            lowest = child;
        }
    }
    if (qobject_cast<const QPushButton*>(lowest) == nullptr) {
        return -1;
    }
    const int top = lowest->geometry().top();
    for (const QWidget* child : children) {
        if (child->isWindow() || child->isHidden()) {
            continue;
        }
        const QRect g = child->geometry();
        if (g.top() >= top) {
            if (qobject_cast<const QPushButton*>(child) == nullptr) {
                return -1;  // something else shares the bottom band
            }
        } else if (g.bottom() >= top) {
            return -1;  // reaches into the band
        }
    }
    return top;
}

// A design drawn larger than the screen (a large scale factor on a small screen) keeps its
// layout inside a scroll area, so every control can still be reached; the row of action
// buttons it ends with stays below the scroll area, always in view, when the design's width
// fits (else it scrolls with the rest, so that none of it is cut off).
void scroll_design(QWidget* window, bool width_fits) {
    if (window->property("velmora_scrolled").toBool()) {
        return;
    }
    window->setProperty("velmora_scrolled", true);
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
    const int row_top = width_fits ? action_row_top(window) : -1;
    const int content_height = row_top > 0 ? row_top : window->height();
    auto* content = new QWidget;
    content->setFixedSize(window->width(), content_height);
    QWidget* actions = nullptr;
    if (row_top > 0) {
        actions = new QWidget;
        actions->setFixedHeight(window->height() - row_top);
        actions->setMinimumWidth(window->width());
    }
    for (QWidget* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow()) {
            continue;
        }
        const bool hidden = child->isHidden();
        if (actions != nullptr && child->geometry().top() >= row_top) {
            const QPoint at = child->pos() - QPoint(0, row_top);
            child->setParent(actions);
            child->move(at);
        } else {
            child->setParent(content);
        }
        child->setHidden(hidden);
    }
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(scroll, 1);
    if (actions != nullptr) {
        layout->addWidget(actions, 0, Qt::AlignHCenter);
    }
}

bool fixed_design(const QWidget* window) {
    if (window->property("velmora_scrolled").toBool()) {
        return false;  // now a scroll area: it shrinks
    }
    if (const auto* main = qobject_cast<const QMainWindow*>(window)) {
        return main->centralWidget() != nullptr && main->centralWidget()->layout() == nullptr;
    }
    return window->layout() == nullptr;
}

// Sizes and moves the window so that it, with its frame, lies inside the area.
void fit(QWidget* window, const QRect& area, const QMargins& frame, const QPoint& centre) {
    const QSize room = area.size().shrunkBy(frame);
    QSize size = window->size().boundedTo(room);
    if (size != window->size()) {
        // Room for the one scroll bar the cut side needs, so the other side does not scroll
        // for the want of it.
        const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (size.height() < window->height()) {
            size.setWidth(std::min(room.width(), size.width() + bar));
        }
        if (size.width() < window->width()) {
            size.setHeight(std::min(room.height(), size.height() + bar));
        }
        scroll_design(window, size.width() >= window->width());
        window->setMinimumSize(window->minimumSize().boundedTo(size));
        window->setMaximumSize(window->maximumSize().expandedTo(size));
        window->resize(size);
    }
    QRect placed(QPoint(0, 0), window->size().grownBy(frame));
    placed.moveCenter(centre);
    placed.moveLeft(std::clamp(placed.left(), area.left(),
                               std::max(area.left(), area.right() + 1 - placed.width())));
    placed.moveTop(std::clamp(placed.top(), area.top(),
                              std::max(area.top(), area.bottom() + 1 - placed.height())));
    window->move(placed.topLeft());  // a window's position is its frame's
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
    const QPoint centre = parent != nullptr && parent->isVisible()
                              ? parent->frameGeometry().center()
                              : area.center();
    const QMargins known = window->isVisible() && window->windowHandle() != nullptr
                               ? window->windowHandle()->frameMargins()
                               : QMargins();
    fit(window, area, known, centre);
    if (!known.isNull()) {
        return;
    }
    // The window manager's frame (a title bar, borders) is known only once the window is
    // shown: then the window is fitted again with it, so that the frame is inside the area too.
    auto* watch = new QTimer(window);
    watch->setInterval(50);
    const QPointer<QWidget> guarded(window);
    const QPointer<const QWidget> guarded_parent(parent);
    int tries = 0;
    QObject::connect(watch, &QTimer::timeout, window, [watch, guarded, guarded_parent, area, centre,
                                                       tries]() mutable {
        if (guarded == nullptr) {
            return;
        }
        QWindow* handle = guarded->windowHandle();
        const QMargins frame = handle != nullptr && guarded->isVisible() ? handle->frameMargins()
                                                                         : QMargins();
        if (frame.isNull()) {
            if (++tries > 100) {  // no window manager draws a frame: nothing to do
                watch->deleteLater();
            }
            return;
        }
        watch->stop();
        watch->deleteLater();
        // Centred again with its frame (on its parent as it stands now: it may have been
        // placed again itself), and shrunk when the frame made it too tall.
        fit(guarded, area, frame,
            guarded_parent != nullptr && guarded_parent->isVisible()
                ? guarded_parent->frameGeometry().center()
                : centre);
    });
    watch->start();
}

}  // namespace velmora

#include "gui/browser_windows.h"

#include <QApplication>

#include "gui/browser_module.h"
#include "gui/window_placement.h"

namespace velmora {

BrowserWindows::BrowserWindows(QString builtin_host, ReflectionWindow::Gather gather,
                               PortalLoginWindow::Check check)
    : builtin_host_(std::move(builtin_host)),
      gather_(std::move(gather)),
      check_(std::move(check)) {}

BrowserWindows::~BrowserWindows() {
    delete reflection_;
    delete portal_login_;
}

ReflectionWindow* BrowserWindows::open_reflection_window() {
    if (!reflection_) {
        reflection_ = new ReflectionWindow(reflection_form_address(builtin_host_), gather_);
        place_on_screen(reflection_, QApplication::activeWindow());
        reflection_->show();
    }
    return reflection_;
}

PortalLoginWindow* BrowserWindows::show_portal_login_window() {
    if (!portal_login_) {
        portal_login_ =
            new PortalLoginWindow(portal_login_address(builtin_host_), check_);
        place_on_screen(portal_login_, QApplication::activeWindow());
    }
    portal_login_->show();
    portal_login_->raise();
    return portal_login_;
}

}  // namespace velmora

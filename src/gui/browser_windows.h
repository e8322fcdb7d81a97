#pragma once
// The two browser windows on portal pages, one of each at a time: the reflection window
// (closed by the user, opened again anew) and the portal login window (created once, then
// only shown and hidden).

#include <QPointer>
#include <QString>

#include "gui/portal_login_window.h"
#include "gui/reflection_window.h"

namespace velmora {

class BrowserWindows {
public:
    // `builtin_host` is the portal's own host ("host" or "host:port").
    BrowserWindows(QString builtin_host, ReflectionWindow::Gather gather,
                   PortalLoginWindow::Check check);
    ~BrowserWindows();

    // Opens the reflection window unless one is open.
    ReflectionWindow* open_reflection_window();
    // Shows the portal login window, creating it the first time.
    PortalLoginWindow* show_portal_login_window();

    ReflectionWindow* reflection_window() const { return reflection_; }
    PortalLoginWindow* portal_login_window() const { return portal_login_; }

private:

    QString builtin_host_;
    ReflectionWindow::Gather gather_;
    PortalLoginWindow::Check check_;
    QPointer<ReflectionWindow> reflection_;
    QPointer<PortalLoginWindow> portal_login_;
};

}  // namespace velmora

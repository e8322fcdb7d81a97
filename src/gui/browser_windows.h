#pragma once
// The browser windows, one of each at a time, over this system's browser views: the reflection
// window (closed by the user, opened again anew), the portal login window (created once, then
// only shown and hidden) and the download window. Where the system's browser cannot show
// pages, the window goes, and its page and every later one open in the system browser.

#include <QPointer>
#include <QString>

#include <memory>

#include "gui/browser_module.h"
#include "gui/browser_view.h"
#include "gui/download_window.h"
#include "gui/portal_login_window.h"
#include "gui/reflection_window.h"
#include "gui/system_browser_windows.h"

namespace velmora {

class BrowserWindows : public BrowserWindowsApi {
public:
    // `hooks.builtin_host` is the portal's own host ("host" or "host:port").
    BrowserWindows(std::unique_ptr<BrowserViews> views, BrowserHooks hooks);
    // Closes the windows, then lets their views' browser go.
    ~BrowserWindows() override;

    // Opens the reflection window unless one is open.
    ReflectionWindow* open_reflection_window() override;
    ReflectionWindow* reflection_window() const override { return reflection_; }
    // Shows the portal login window, creating it the first time.
    PortalLoginWindow* show_portal_login_window() override;
    PortalLoginWindow* portal_login_window() const { return portal_login_; }
    // Shows the download window, creating it unless one is open.
    DownloadWindow* open_download_window(const QString& address,
                                         const QString& folder = {}) override;
    DownloadWindow* download_window() const override { return download_; }

    BrowserViews& views() { return *views_; }

private:
    // A window whose view shows no pages goes; for the rest of the run the system browser
    // shows every page instead, and no view is made again.
    bool keep(QWidget* window, const BrowserView& view);

    std::unique_ptr<BrowserViews> views_;
    BrowserHooks hooks_;
    std::unique_ptr<SystemBrowserWindows> fallback_;
    QPointer<ReflectionWindow> reflection_;
    QPointer<PortalLoginWindow> portal_login_;
    QPointer<DownloadWindow> download_;
};

}  // namespace velmora

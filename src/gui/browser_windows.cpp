/*
 * Opens the three browser windows on demand, and hands every page to the system browser once a
 * view proves unable to show pages. Each open call tries fallback_ first, then reuses the live
 * window or builds one, which keep() judges before it is stored. A null return means that the page
 * went to the system browser.
 */
#include "gui/browser_windows.h"

#include <QApplication>

#include "base/log.h"
#include "gui/window_placement.h"

namespace velmora {

BrowserWindows::BrowserWindows(std::unique_ptr<BrowserViews> views, BrowserHooks hooks)
    : views_(std::move(views)), hooks_(std::move(hooks)) {}

BrowserWindows::~BrowserWindows() {
    // The windows and their pages go before the views' browser (on Linux, the profile).
    delete download_.data();
    // A QPointer does not own its window, hence the deletes; for a window already destroyed it
    // reads null, and deleting null does nothing.
    delete reflection_.data();
    delete portal_login_.data();
    views_.reset();
}

ReflectionWindow* BrowserWindows::open_reflection_window() {
    if (fallback_) {
        fallback_->open_reflection_window();
        return nullptr;
    }
    // Null again once the window has been destroyed, so the next call builds a new one.
    if (!reflection_) {
        auto* window = new ReflectionWindow(*views_, reflection_form_address(hooks_.builtin_host),
                                            hooks_.gather);
        // On false the window is already deleted and fallback_ is set, so nothing below may touch
        // the window.
        if (!keep(window, *window->browser())) {
            fallback_->open_reflection_window();
            return nullptr;
        }
        reflection_ = window;
        place_on_screen(window, QApplication::activeWindow());
        window->show();
    }
    return reflection_;
}

PortalLoginWindow* BrowserWindows::show_portal_login_window() {
    if (fallback_) {
        fallback_->show_portal_login_window();
        return nullptr;
    }
    if (!portal_login_) {
        auto* window = new PortalLoginWindow(*views_, portal_login_address(hooks_.builtin_host),
                                             hooks_.check);
        if (!keep(window, *window->browser())) {
            fallback_->show_portal_login_window();
            return nullptr;
        }
        portal_login_ = window;
        place_on_screen(window, QApplication::activeWindow());
    }
    // The engine's session as it is now, for the page's next request.
    portal_login_->browser()->write_cookies();
    portal_login_->show();
    portal_login_->raise();
    return portal_login_;
}

DownloadWindow* BrowserWindows::open_download_window(const QString& address,
                                                     const QString& folder) {
    if (fallback_) {
        fallback_->open_download_window(address, folder);
        return nullptr;
    }
    // A window still open keeps its first address and folder; the arguments count only when one is
    // built.
    if (!download_) {
        auto* window = new DownloadWindow(*views_, address, folder);
        if (!keep(window, *window->browser())) {
            fallback_->open_download_window(address, folder);
            return nullptr;
        }
        download_ = window;
        place_on_screen(window, QApplication::activeWindow());
    }
    download_->show();
    download_->raise();
    return download_;
}

// The view goes with its window, so its problem is read before the delete; afterwards the
// reference dangles.
bool BrowserWindows::keep(QWidget* window, const BrowserView& view) {
    if (view.shows_pages()) {
        return true;
    }
    if (!view.problem().isEmpty()) {
        log_warning("browser: " + view.problem().toStdString() +
                    "; pages open in the system's browser");
    }
    delete window;
    fallback_ = std::make_unique<SystemBrowserWindows>(
        hooks_.builtin_host, QStringLiteral("系统的浏览器组件无法使用"));
    return false;
}

}  // namespace velmora

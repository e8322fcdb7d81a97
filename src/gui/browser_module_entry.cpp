// The browser module's entry point: the windows of browser_windows.h behind BrowserWindowsApi.

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "gui/browser_module.h"
#include "gui/browser_profile.h"
#include "gui/browser_windows.h"
#include "gui/download_window.h"
#include "gui/window_placement.h"

namespace velmora {
namespace {

class ModuleWindows : public BrowserWindowsApi {
public:
    ModuleWindows(CookieJar* jar, const BrowserHooks& hooks)
        : windows_(
              std::make_unique<BrowserWindows>(hooks.builtin_host, hooks.gather, hooks.check)) {
        use_cookie_jar(jar);  // before the first window makes the profile
    }
    ~ModuleWindows() override {
        // The windows and their pages go before the profile they use.
        delete download_.data();
        windows_.reset();
        release_browser_profile();
        use_cookie_jar(nullptr);
    }

    QWidget* open_reflection_window() override { return windows_->open_reflection_window(); }
    QWidget* reflection_window() const override { return windows_->reflection_window(); }
    QWidget* show_portal_login_window() override { return windows_->show_portal_login_window(); }
    QWidget* open_download_window(const QString& address, const QString& folder) override {
        if (!download_) {
            download_ = new DownloadWindow(address, folder);
            place_on_screen(download_, QApplication::activeWindow());
        }
        download_->show();
        download_->raise();
        return download_;
    }
    QWidget* download_window() const override { return download_.data(); }

private:
    std::unique_ptr<BrowserWindows> windows_;
    QPointer<DownloadWindow> download_;
};

}  // namespace
}  // namespace velmora

extern "C" velmora::BrowserWindowsApi* velmora_make_browser_windows(
    velmora::CookieJar* jar, const velmora::BrowserHooks* hooks) {
    return new velmora::ModuleWindows(jar, *hooks);
}

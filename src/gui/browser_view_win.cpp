// The browser views on Windows: the system's WebBrowser control (loaded by COM when the first
// view is made), whose cookies are the engine's through WinINet's store: written there before
// a page is asked for, read back when one completes.

#include "gui/browser_view.h"

#include <string>

#include "gui/web_browser_control_win.h"
#include "gui/wininet_cookies_win.h"

namespace velmora {
namespace {

class ControlView : public WebBrowserControl, public BrowserView {
public:
    ControlView(QWidget* parent, WinInetCookies& cookies, const QString& builtin_host)
        : WebBrowserControl(parent), cookies_(cookies), host_(builtin_host.toStdString()) {
        on_complete = [this] {
            if (on_page_finished) {
                on_page_finished();
            }
        };
    }
    ~ControlView() override {
        on_complete = nullptr;  // the control may still report as it goes
    }

    QWidget* widget() override { return this; }
    bool shows_pages() const override { return usable(); }
    QString problem() const override { return WebBrowserControl::problem(); }

    void load_page(const QString& address) override { navigate(address); }
    void load_empty_page() override { navigate(QStringLiteral("about:blank")); }

    // The control fills at once: `done` is told before these return.
    void fill_input(const QString& identifier, const QString& value,
                    std::function<void(bool)> done) override {
        const bool found = set_input_value(identifier, value);
        if (done) {
            done(found);
        }
    }
    void fill_textarea(const QString& identifier, const QString& value,
                       std::function<void(bool)> done) override {
        const bool found = set_textarea_value(identifier, value);
        if (done) {
            done(found);
        }
    }
    void after_fills(std::function<void()> done) override {
        if (done) {
            done();
        }
    }

    void write_cookies() override { cookies_.to_browser(); }
    void read_cookies() override { cookies_.from_browser(host_); }

    // The control downloads through the system's own dialog, and says nothing of it.
    void keep_downloads(const QString&, DownloadEvents) override {}

private:
    WinInetCookies& cookies_;
    std::string host_;
};

class ControlViews : public BrowserViews {
public:
    ControlViews(CookieJar& jar, QString builtin_host)
        : cookies_(jar), host_(std::move(builtin_host)) {}

    BrowserView* make_view(QWidget* parent) override {
        return new ControlView(parent, cookies_, host_);
    }

private:
    WinInetCookies cookies_;  // one record of what was written to the store, for every view
    QString host_;
};

}  // namespace

std::unique_ptr<BrowserViews> make_browser_views(CookieJar& jar, const QString& builtin_host) {
    return std::make_unique<ControlViews>(jar, builtin_host);
}

}  // namespace velmora

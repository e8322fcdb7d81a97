#pragma once
// What the browser windows need of the browser that shows their page, whichever it is: Qt
// WebEngine on Linux (gui/browser_view.cpp, in the browser module) or the system's WebBrowser
// control on Windows (gui/browser_view_win.cpp). The windows are written once against it.

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace velmora {

class CookieJar;

// What a view tells of a file its page downloads.
struct DownloadEvents {
    std::function<void(const QString& file_name)> started;
    std::function<void(int percent)> progressed;
    std::function<void(const QString& file)> completed;  // the file's whole path
    std::function<void(const QString& why)> failed;
};

// A view is a widget, owned by its parent like any other: never deleted through this interface.
class BrowserView {
public:
    virtual ~BrowserView() = default;

    // The widget that shows the page, for the window to name, place and size.
    virtual QWidget* widget() = 0;
    // False where the system's browser cannot show pages (the windows then open their pages
    // in the system browser); problem() says why, for the log.
    virtual bool shows_pages() const = 0;
    virtual QString problem() const = 0;

    virtual void load_page(const QString& address) = 0;
    // An empty page, where the window will not open the address it was given.
    virtual void load_empty_page() = 0;
    // A top-level page finished loading (or failed to).
    std::function<void()> on_page_finished;

    // The first text, password or file input (or textarea) whose name, id or title is
    // `identifier` gets `value`. `done`, if any, gets true when one was found, on the GUI
    // thread, maybe later.
    virtual void fill_input(const QString& identifier, const QString& value,
                            std::function<void(bool)> done) = 0;
    virtual void fill_textarea(const QString& identifier, const QString& value,
                               std::function<void(bool)> done) = 0;
    // `done` runs once every fill asked for before has reached the page.
    virtual void after_fills(std::function<void()> done) = 0;

    // The jar's cookies into the browser now, so that the next page is asked for in the
    // engine's session.
    virtual void write_cookies() = 0;
    // The cookies pages set for the portal into the jar now, so that a login made in a page
    // is the engine's session.
    virtual void read_cookies() = 0;

    // Files the page downloads land in `folder`, told through `events`. A browser that keeps
    // its downloads to itself (the system's control, with its own dialog) tells nothing.
    virtual void keep_downloads(const QString& folder, DownloadEvents events) = 0;
};

// Makes the views of the windows; one at a time in the process, since the browser's profile
// and cookie store are the process's. Deleted after every view it made.
class BrowserViews {
public:
    virtual ~BrowserViews() = default;

    // A new view as a child of `parent`.
    virtual BrowserView* make_view(QWidget* parent) = 0;
};

// This system's views, whose cookies are the jar's. `builtin_host` ("host" or "host:port") is
// the portal's own host, whose cookies read_cookies() brings back.
std::unique_ptr<BrowserViews> make_browser_views(CookieJar& jar, const QString& builtin_host);

}  // namespace velmora

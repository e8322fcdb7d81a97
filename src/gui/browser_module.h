#pragma once
// The browser windows (reflection, portal login, download) live in a module of their own,
// loaded when the first of them opens: a program that never opens one never loads the browser
// engine. This header is all the program sees of them; it includes nothing of the engine.

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "portal/records.h"

class QWidget;

namespace velmora {

class CookieJar;

struct BrowserHooks {
    // The portal's own host ("host" or "host:port"): the browser windows' pages live there.
    QString builtin_host;
    // Gathers the reflection pool of a course id off the GUI thread; calls back on it.
    std::function<void(int course_id,
                       std::function<void(std::vector<std::string> pool, ReflectionSource)>)>
        gather;
    // Checks the login off the GUI thread; calls back on it with the answer.
    std::function<void(std::function<void(bool)> done)> check;
};

// The browser windows, one of each at a time. Deleting it closes them and releases the
// browser profile (before the cookie jar it shares goes).
class BrowserWindowsApi {
public:
    virtual ~BrowserWindowsApi() = default;

    virtual QWidget* open_reflection_window() = 0;  // unless one is open
    virtual QWidget* reflection_window() const = 0;
    virtual QWidget* show_portal_login_window() = 0;  // created once, then shown again
    // The download window for this address; downloads land in `folder` (empty: the user's).
    virtual QWidget* open_download_window(const QString& address, const QString& folder = {}) = 0;
    virtual QWidget* download_window() const = 0;
};

// The browser windows' pages on the portal's own host ("host" or "host:port").
inline QString reflection_form_address(const QString& builtin_host) {
    return QStringLiteral("http://") + builtin_host + QStringLiteral("/student/course!goodthing.action");
}
inline QString portal_login_address(const QString& builtin_host) {
    return QStringLiteral("http://") + builtin_host +
           QStringLiteral("/student/student!index.action?sly=shouye");
}

// The module's one entry point.
using MakeBrowserWindows = BrowserWindowsApi* (*)(CookieJar* jar, const BrowserHooks* hooks);
inline constexpr const char* browser_module_entry = "velmora_make_browser_windows";

// Makes the windows over this jar. Linux: loads the WebEngine module (already loaded, beside
// the program, or in ../lib/velmora), gui/browser_module.cpp; Windows: the system's WebBrowser
// control, in the program, gui/browser_module_win.cpp; gui/browser_module_stub.cpp when the
// program is built without them. Null, with the reason in `problem`, when the module is
// missing or broken.
std::unique_ptr<BrowserWindowsApi> load_browser_windows(CookieJar& jar, BrowserHooks hooks,
                                                        std::string& problem);

// What the browser engine needs settled before the application is made (the same files).
void prepare_browser_engine();

}  // namespace velmora

// The browser module's entry point: the windows of browser_windows.h over WebEngine views,
// behind BrowserWindowsApi.

#include "gui/browser_module.h"
#include "gui/browser_view.h"
#include "gui/browser_windows.h"

extern "C" velmora::BrowserWindowsApi* velmora_make_browser_windows(
    velmora::CookieJar* jar, const velmora::BrowserHooks* hooks) {
    return new velmora::BrowserWindows(velmora::make_browser_views(*jar, hooks->builtin_host),
                                       *hooks);
}

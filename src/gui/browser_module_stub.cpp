// The browser windows when the program is built without them (VELMORA_BROWSER off): each
// page opens in the system's browser, and the user is told why. The program keeps its one
// interface whatever is built.

#include "gui/browser_module.h"
#include "gui/system_browser_windows.h"

namespace velmora {

std::unique_ptr<BrowserWindowsApi> load_browser_windows(CookieJar&, BrowserHooks hooks,
                                                        std::string&) {
    return std::make_unique<SystemBrowserWindows>(hooks.builtin_host,
                                                  QStringLiteral("此版本没有内置浏览器窗口"));
}

void prepare_browser_engine() {}

}  // namespace velmora

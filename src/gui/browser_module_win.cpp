// The browser windows on Windows: part of the program, over views of the system's WebBrowser
// control (gui/browser_view_win.cpp). Where the control cannot show pages, each page opens
// in the system's browser instead.

#include <utility>

#include "gui/browser_module.h"
#include "gui/browser_view.h"
#include "gui/browser_windows.h"
#include "gui/web_browser_control_win.h"

namespace velmora {

std::unique_ptr<BrowserWindowsApi> load_browser_windows(CookieJar& jar, BrowserHooks hooks,
                                                        std::string&) {
    use_ie11_document_mode();  // before the first control: it reads the mode as it starts
    std::unique_ptr<BrowserViews> views = make_browser_views(jar, hooks.builtin_host);
    return std::make_unique<BrowserWindows>(std::move(views), std::move(hooks));
}

void prepare_browser_engine() {}

}  // namespace velmora

#include "gui/browser_module.h"

#include <windows.h>

#include "base/path_text.h"
#include "base/program_folder.h"

namespace velmora {
namespace {

constexpr const char* browser_module_file = "velmora-browser.dll";

}  // namespace

std::unique_ptr<BrowserWindowsApi> load_browser_windows(CookieJar& jar, BrowserHooks hooks,
                                                        std::string& problem) {
    // Beside the program only: a module of this name found elsewhere on the search path is
    // not ours. Never unloaded: the browser control and its objects live until the end.
    const std::string folder = program_folder();
    if (folder.empty()) {
        problem = "the program's folder cannot be told";
        return nullptr;
    }
    const std::filesystem::path file = path_from_utf8(folder) / path_from_utf8(browser_module_file);
    HMODULE module = GetModuleHandleW(file.c_str());
    if (module == nullptr) {
        module = LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (module == nullptr) {
        problem = std::string(browser_module_file) + " cannot be loaded (error " +
                  std::to_string(GetLastError()) + ")";
        return nullptr;
    }
    auto make = reinterpret_cast<MakeBrowserWindows>(
        reinterpret_cast<void*>(GetProcAddress(module, browser_module_entry)));
    if (make == nullptr) {
        problem = std::string(browser_module_file) + " has no entry point";
        return nullptr;
    }
    return std::unique_ptr<BrowserWindowsApi>(make(&jar, &hooks));
}

void prepare_browser_engine() {}

}  // namespace velmora

/*
 * Turns a shared library into a BrowserWindowsApi object. Each place is tried only while no handle
 * has been found, and the first handle serves for the entry point lookup. A failure returns null
 * with a text in problem, which a success leaves untouched.
 */
#include "gui/browser_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QByteArray>

#include "base/log.h"
#include "base/program_folder.h"

namespace velmora {
namespace {

constexpr const char* browser_module_file = "libvelmora-browser.so";

}  // namespace

std::unique_ptr<BrowserWindowsApi> load_browser_windows(CookieJar& jar, BrowserHooks hooks,
                                                        std::string& problem) {
    // Never unloaded: the engine and its objects live until the program ends.
    void* module = ::dlopen(browser_module_file, RTLD_NOW | RTLD_NOLOAD);
    const std::string folder = program_folder();
    for (const std::string& candidate :
         {folder + "/" + browser_module_file, folder + "/../lib/velmora/" + browser_module_file}) {
        // With an empty folder the candidates would start at the root directory, so they are
        // skipped. A file that exists but does not load ends the search, so its own error is
        // reported.
        if (module == nullptr && !folder.empty() && ::access(candidate.c_str(), F_OK) == 0) {
            module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                const char* why = ::dlerror();
                problem = why != nullptr ? why : candidate;
                return nullptr;
            }
        }
    }
    if (module == nullptr) {
        // Installed: in the libraries' own folder, which their RUNPATH names.
        module = ::dlopen(browser_module_file, RTLD_NOW | RTLD_LOCAL);
    }
    if (module == nullptr) {
        const char* why = ::dlerror();
        problem = std::string(browser_module_file) + " cannot be found" +
                  (why != nullptr ? std::string(": ") + why : std::string{});
        return nullptr;
    }
    auto make = reinterpret_cast<MakeBrowserWindows>(::dlsym(module, browser_module_entry));
    if (make == nullptr) {
        problem = std::string(browser_module_file) + " has no entry point";
        return nullptr;
    }
    // hooks is this function's own parameter: its address is good only until the return, so the
    // module must copy what it keeps.
    return std::unique_ptr<BrowserWindowsApi>(make(&jar, &hooks));
}

void prepare_browser_engine() {
    if (::getuid() == 0) {
        // The browser engine refuses its sandbox to root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        log_warning("running as root: the browser sandbox is switched off");
    }
}

}  // namespace velmora

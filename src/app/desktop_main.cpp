// velmora-desktop: the desktop windows, or --demo against a simulated portal. `velmora` runs
// it for everything but --headless. On Windows it is velmora.exe itself.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/desktop.h"
#include "app/program_arguments.h"
#include "platform/no_core_dumps.h"

namespace {

// The windows need a desktop; on Linux say so plainly instead of the toolkit's abort.
bool has_display() {
#ifdef _WIN32
    return true;
#else
    return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
           std::getenv("QT_QPA_PLATFORM") != nullptr;
#endif
}

}  // namespace

int main(int raw_argc, char** raw_argv) {
    velmora::forbid_core_dumps(false);  // passwords typed or saved are in memory
    velmora::ProgramArguments arguments(raw_argc, raw_argv);
    int& argc = arguments.argc();
    char** argv = arguments.argv();
    velmora::DesktopOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--demo") == 0) {
            if (!has_display()) {
                std::fprintf(stderr, "velmora --demo: no display to open windows on\n");
                return 2;
            }
            return velmora::run_demo(argc, argv);
        }
        if (std::strcmp(argv[i], "--accounts") == 0) {
            options.accounts = true;
        }
        if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
            options.data_dir = argv[++i];
        }
    }
    if (!has_display()) {
        std::fprintf(
            stderr,
            "velmora: no display to open windows on. Run it on a desktop, or use\n"
            "  velmora --headless --data-dir DIR --account NAME --kind required|elective\n");
        return 2;
    }
    return velmora::run_desktop(argc, argv, options);
}

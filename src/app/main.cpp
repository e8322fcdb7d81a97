// The velmora program: the desktop windows, --demo against a simulated portal, or
// --headless on a console.

#include <cstdio>
#include <cstring>
#include <string>

#include "app/desktop.h"
#include "app/headless.h"

int main(int argc, char** argv) {
    velmora::DesktopOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmora 3.4\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--headless") == 0) {
            return velmora::run_headless(argc, argv);
        }
        if (std::strcmp(argv[i], "--demo") == 0) {
            return velmora::run_demo(argc, argv);
        }
        if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
            options.data_dir = argv[++i];
        }
    }
    return velmora::run_desktop(argc, argv, options);
}

// The velmora program: the desktop windows, or with --headless the console front-end.

#include <cstdio>
#include <cstring>

#include "app/headless.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmora 3.4\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--headless") == 0) {
            return velmora::run_headless(argc, argv);
        }
    }
    std::printf(
        "velmora 3.4: the study assistant.\n"
        "The desktop windows come next; until then run it with --headless (see --headless --help).\n");
    return 0;
}

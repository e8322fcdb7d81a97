// velmora: the one command users run. It links no library of its own and hands over at once
// (exec) to the part asked for, so that a headless copy never loads the windowing toolkit or
// the browser engine: velmora-headless for --headless, velmora-desktop for the rest.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/program_folder.h"
#include "version.h"

int main(int argc, char** argv) {
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmora %s\n", velmora::program_version);
            return 0;
        }
        headless = headless || std::strcmp(argv[i], "--headless") == 0;
    }
    const std::string folder = velmora::program_folder();
    if (folder.empty()) {
        std::fprintf(stderr, "velmora: cannot tell which folder the program is in\n");
        return 127;
    }
    const std::string part = folder + (headless ? "/velmora-headless" : "/velmora-desktop");
    // The user's own argv[0] stays: the toolkit names the application after it.
    std::vector<char*> arguments;
    arguments.push_back(argc > 0 ? argv[0] : const_cast<char*>("velmora"));
    for (int i = 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    ::execv(part.c_str(), arguments.data());
    std::fprintf(stderr, "velmora: cannot start %s: %s\n", part.c_str(), std::strerror(errno));
    return 127;
}

// velmora: the one command users run. It links no library of its own and hands over at once
// (exec) to the part asked for, so that a headless copy never loads the windowing toolkit or
// the browser engine: velmora-headless for --headless, velmora-desktop for the rest.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "version.h"

namespace {

// The folder this program was started from: its parts lie beside it. Empty when unknown
// (never the current folder: whatever lies there is not ours).
std::string own_folder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path - 1)) {
        return {};
    }
    std::string folder(path, static_cast<size_t>(n));
    return folder.substr(0, folder.rfind('/'));
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmora %s\n", velmora::program_version);
            return 0;
        }
        headless = headless || std::strcmp(argv[i], "--headless") == 0;
    }
    const std::string folder = own_folder();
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

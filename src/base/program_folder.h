#pragma once
// The folder of the running program: its parts (the other programs, the browser module) lie
// beside it. Header-only, so that the thin launcher, which links nothing, can use it too.

#include <unistd.h>

#include <string>

namespace velmora {

// Empty when it cannot be told (never the current folder: whatever lies there is not ours).
inline std::string program_folder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path - 1)) {
        return {};
    }
    const std::string full(path, static_cast<size_t>(n));
    return full.substr(0, full.rfind('/'));
}

}  // namespace velmora

/*
 * Builds sibling program paths from the kernel's link to the running executable.
 */
#include "base/program_folder.h"

#include <unistd.h>

namespace velmora {

std::string program_folder() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink cuts a long path short without an error, so a result that fills the buffer counts
    // as failure.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path - 1)) {
        return {};
    }
    const std::string full(path, static_cast<size_t>(n));
    return full.substr(0, full.rfind('/'));
}

std::string program_file(ProgramPart part) {
    const std::string folder = program_folder();
    if (folder.empty()) {
        return {};
    }
    return folder + (part == ProgramPart::headless ? "/velmora-headless" : "/velmora-desktop");
}

}  // namespace velmora

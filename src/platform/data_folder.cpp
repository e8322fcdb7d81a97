/*
 * Tries the program's own folder, then XDG_DATA_HOME, then HOME, and returns a path that nothing
 * here creates.
 */
#include "platform/data_folder.h"

#include <unistd.h>

#include <cstdlib>

#include "base/program_folder.h"

namespace velmora {

bool folder_writable(const std::filesystem::path& folder) {
    return !folder.empty() && ::access(folder.c_str(), W_OK) == 0;
}

std::filesystem::path default_data_folder() {
    const std::filesystem::path own = program_folder();
    if (folder_writable(own)) {
        return own;
    }
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && *data_home != '\0') {
        return std::filesystem::path(data_home) / "velmora";
    }
    // Without HOME the result is relative to the working directory: ./.local/share/velmora.
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".local/share/velmora";
}

std::filesystem::path headless_data_folder() {
    return {};
}

}  // namespace velmora

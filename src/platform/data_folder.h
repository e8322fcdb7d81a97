#pragma once
// Where the program keeps its files when no folder is given, decided once for every program
// of both systems: the program's own folder when a file can be made there (copy the folder
// and the accounts come along), else the user's data folder (~/.local/share/velmora, or
// %APPDATA%\Velmora).

#include <filesystem>

namespace velmora {

std::filesystem::path default_data_folder();

// The folder of a headless run given none: empty on Linux, where a launcher or a service names
// it (--data-dir); on Windows nothing stands before the program, and the default one serves.
std::filesystem::path headless_data_folder();

// A file can be made in the folder (a folder's read-only mark says nothing of that on
// Windows: Program Files has none and refuses users).
bool folder_writable(const std::filesystem::path& folder);

}  // namespace velmora

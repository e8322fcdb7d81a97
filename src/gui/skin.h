#pragma once
// The window skin: a Qt style sheet with its pictures, carried in the program's resources
// (":/skin/velmora.qss") and applied to every window of the application.

#include <filesystem>
#include <string>

namespace velmora {

// `setting` is [window] skin of velmora.ini: empty for the built-in skin, "none" for none,
// else a style sheet file (a relative name is in the data folder). A file that cannot be
// read or whose style sheet does not parse is described in `problem`, and the built-in skin
// is used instead. Call after the application object exists, before windows are shown.
void apply_skin(const std::string& setting, const std::filesystem::path& data_dir,
                std::string& problem);

}  // namespace velmora

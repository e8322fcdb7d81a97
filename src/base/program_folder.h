#pragma once
// The folder of the running program: its parts (the other programs, the browser module) lie
// beside it. The thin launcher, which links nothing, compiles base/program_folder.cpp itself.

#include <string>

namespace velmora {

// Empty when it cannot be told (never the current folder: whatever lies there is not ours).
// On Windows in UTF-8.
std::string program_folder();

// The programs of the assistant, beside this one. On Linux the one command users run
// (velmora) hands over to either; on Windows velmora.exe is the desktop itself.
enum class ProgramPart { desktop, headless };

// Empty when the folder cannot be told.
std::string program_file(ProgramPart part);

}  // namespace velmora

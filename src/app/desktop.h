#pragma once
// The desktop program: launcher, main window with tray, browser windows.

#include <string>

namespace velmora {

struct DesktopOptions {
    std::string data_dir;  // empty: the program's own folder
    bool accounts = false;  // --accounts: the supervisor window of many accounts
};

int run_desktop(int argc, char** argv, const DesktopOptions& options);

// velmora --demo: the desktop program against a simulated portal with a fast study clock.
int run_demo(int argc, char** argv);

}  // namespace velmora

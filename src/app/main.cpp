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
#include "base/run_ends.h"
#include "version.h"

namespace {

// Every option of both parts, answered here so that it works with or without a display.
constexpr const char* help_text =
    "usage: velmora [--data-dir DIR]\n"
    "       velmora --demo\n"
    "       velmora --accounts [--data-dir DIR]\n"
    "       velmora --headless --data-dir DIR --account NAME --kind required|elective\n"
    "               [--stop none|daily-close|daily-shutdown|total-close:H|total-shutdown:H]\n"
    "               [--answer yes|no] [--status text|json]\n"
    "       velmora --help | --version\n"
    "\n"
    "The study assistant of the cadre e-learning portal.\n"
    "\n"
    "Desktop (the default): the launcher, then the main window.\n"
    "  --data-dir DIR   keep the accounts, settings and velmora.ini in DIR (default: the\n"
    "                   program's folder, else ~/.local/share/velmora)\n"
    "  --demo           against the simulated portal on this machine, with a fast clock\n"
    "  --accounts       many saved accounts from one window, each in a headless copy\n"
    "\n"
    "Without a desktop:\n"
    "  --headless       study from the terminal, one line per change\n"
    "  --account NAME   the portal account; the password comes from the saved accounts,\n"
    "                   else VELMORA_PASSWORD, else the terminal\n"
    "  --kind K         required or elective courses\n"
    "  --stop RULE      none, daily-close, daily-shutdown, total-close:H or total-shutdown:H\n"
    "  --answer yes|no  the answer to every question a stop rule asks\n"
    "  --status json    one JSON object a line with the whole state, after every change\n"
    "\n"
    "Exit codes (headless), with the reason the status stream gives:\n";

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmora %s\n", velmora::program_version);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(help_text, stdout);
            for (const auto& row : velmora::run_ends) {
                std::printf("  %3d %-20.*s %.*s\n", row.code, static_cast<int>(row.reason.size()),
                            row.reason.data(), static_cast<int>(row.meaning.size()),
                            row.meaning.data());
            }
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

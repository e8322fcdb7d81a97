// velmora: the one command users run. It links no library of its own and hands over at once
// (exec) to the part asked for, so that a headless copy never loads the windowing toolkit or
// the browser engine: velmora-headless for --headless, velmora-desktop for the rest.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/options.h"
#include "base/program_folder.h"
#include "base/run_ends.h"
#include "version.h"

namespace {

// The usage lines; the options themselves come from the options table.
constexpr const char* usage_text =
    "usage: velmora [--data-dir DIR]\n"
    "       velmora --demo\n"
    "       velmora --accounts [--data-dir DIR]\n"
    "       velmora --headless --data-dir DIR --account NAME --kind required|elective\n"
    "               [--stop none|daily-close|daily-shutdown|daily-wait|total-close:H|\n"
    "                       total-shutdown:H]\n"
    "               [--hours HH:MM-HH:MM[,...]] [--answer yes|no] [--status text|json]\n"
    "       velmora --test-push [--data-dir DIR]\n"
    "       velmora --history [--data-dir DIR] [--account NAME] [--days N]\n"
    "               [--format table|csv|json]\n"
    "       velmora --help | --version\n"
    "\n"
    "The study assistant of the cadre e-learning portal.\n";

void print_options(velmora::OptionPart part) {
    for (const auto& row : velmora::options) {
        if (row.part != part) {
            continue;
        }
        const std::string left = std::string(row.name) +
                                 (row.value.empty() ? "" : " " + std::string(row.value));
        std::printf("  %-16s %.*s\n", left.c_str(), static_cast<int>(row.help.size()),
                    row.help.data());
    }
}

void print_help() {
    std::fputs(usage_text, stdout);
    std::puts("\nEither part:");
    print_options(velmora::OptionPart::any);
    std::puts("\nDesktop (the default): the launcher, then the main window.");
    print_options(velmora::OptionPart::desktop);
    std::puts("\nWithout a desktop:");
    print_options(velmora::OptionPart::headless);
    std::puts("\nExit codes (headless), with the reason the status stream gives:");
    for (const auto& row : velmora::run_ends) {
        std::printf("  %3d %-20.*s %.*s\n", row.code, static_cast<int>(row.reason.size()),
                    row.reason.data(), static_cast<int>(row.meaning.size()), row.meaning.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("velmora %s\n", velmora::program_version);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            print_help();
            return 0;
        }
    }
    // Every "--" option is one of the table: an unknown one is refused, never ignored by a
    // window that opens anyway. Single-dash arguments are the toolkit's own (-style, -session
    // when the desktop session restores the program) and go on to the desktop part.
    for (int i = 1; i < argc; ++i) {
        const velmora::OptionRow* row = velmora::option_named(argv[i]);
        if (row == nullptr && std::strncmp(argv[i], "--", 2) != 0) {
            continue;
        }
        if (row == nullptr) {
            std::fprintf(stderr, "velmora: unknown option %s (velmora --help lists them)\n",
                         argv[i]);
            return 2;
        }
        if (!row->value.empty()) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "velmora: %s needs a value: %s %.*s\n", argv[i], argv[i],
                             static_cast<int>(row->value.size()), row->value.data());
                return 2;
            }
            ++i;
        }
        // Sending a test notice needs no window either.
        headless = headless || row->name == "--headless" || row->name == "--test-push" ||
                   row->name == "--history";
    }
    const std::string part =
        velmora::program_file(headless ? velmora::ProgramPart::headless : velmora::ProgramPart::desktop);
    if (part.empty()) {
        std::fprintf(stderr, "velmora: cannot tell which folder the program is in\n");
        return 127;
    }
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

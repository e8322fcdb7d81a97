#pragma once
// Every command-line option of the programs, one row each: the launcher checks arguments
// against it (an unknown option is refused, whatever else is given) and prints --help from
// it. Header-only: the launcher links nothing.

#include <array>
#include <string_view>

namespace velmora {

enum class OptionPart {
    any,       // every part: answered by the launcher itself or taken by both
    desktop,   // the windows
    headless,  // the console
};

struct OptionRow {
    std::string_view name;
    std::string_view value;  // what follows it ("DIR"); empty for a switch
    OptionPart part;
    std::string_view help;
};

inline constexpr std::array<OptionRow, 19> options = {{
    {"--data-dir", "DIR", OptionPart::any,
     "keep the accounts, settings and velmora.ini in DIR (default: the program's folder,\n"
     "                   else ~/.local/share/velmora)"},
    {"--demo", "", OptionPart::desktop,
     "against the simulated portal on this machine, with a fast clock"},
    {"--accounts", "", OptionPart::desktop,
     "many saved accounts from one window, each in a headless copy"},
    {"--headless", "", OptionPart::headless, "study from the terminal, one line per change"},
    {"--account", "NAME", OptionPart::headless,
     "the portal account; the password comes from the saved accounts,\n"
     "                   else VELMORA_PASSWORD, else the terminal"},
    {"--kind", "K", OptionPart::headless, "required or elective courses"},
    {"--stop", "RULE", OptionPart::headless,
     "none, daily-close, daily-shutdown, daily-wait (five hours, then on the\n"
     "                   next day), total-close:H or total-shutdown:H"},
    {"--hours", "HH:MM-HH:MM[,...]", OptionPart::headless,
     "study only in these hours of the portal's day (empty or not given:\n"
     "                   velmora.ini's [study] hours); outside them the run logs out and rests"},
    {"--answer", "yes|no", OptionPart::headless, "the answer to every question a stop rule asks"},
    {"--status", "text|json", OptionPart::headless,
     "json: one JSON object a line with the whole state, after every change"},
    {"--stop-on-input", "", OptionPart::headless,
     "log out and end when a line arrives on standard input or it closes (how the\n"
     "                   supervisor stops its copies); a run not ended 30 s later ends\n"
     "                   without waiting for its logout (130)"},
    {"--test-push", "", OptionPart::headless,
     "send one test notice to every push target of velmora.ini and say how each went"},
    {"--history", "", OptionPart::headless,
     "print the study record: each day's hours as the portal counted them, and each course"},
    {"--days", "N", OptionPart::headless, "--history: the last N portal days (30)"},
    {"--format", "table|csv|json", OptionPart::headless,
     "--history: a table, CSV, or one JSON object a line"},
    {"--help", "", OptionPart::any, "this text"},
    {"-h", "", OptionPart::any, "the same"},
    {"--version", "", OptionPart::any, "the program's version"},
    // Qt's own, which a desktop user may pass on.
    {"-platform", "NAME", OptionPart::desktop, "the windowing system plugin (Qt's own)"},
}};

constexpr const OptionRow* option_named(std::string_view name) {
    for (const auto& row : options) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace velmora

#pragma once
// How a headless run ends: its exit code, the reason the status stream gives, what it means
// and whether starting it again soon can mend it. The one table the headless program, the
// status stream, the supervisor's restart rule, --help, the manual page and the user unit
// (RestartPreventExitStatus) follow; a test holds the last two to it. Header-only: the thin
// launcher, which links nothing, prints it too.

#include <array>
#include <string_view>

namespace velmora {

enum class RunEnd {
    nothing_left,
    stop_rule,
    bad_settings,
    no_password,
    login_refused,
    portal_unreachable,
    page_not_understood,
    courses_set_aside,
    interrupted,
};

// What starting the run again does for it.
enum class Restart {
    not_needed,     // done: nothing to mend
    never,          // only the user can mend it (settings, password)
    after_outage,   // the portal may mend it: start again after a while (30 minutes)
    after_an_hour,  // set-aside courses are tried at most once an hour
};

struct RunEndRow {
    RunEnd end;
    int code;
    std::string_view reason;   // in the status stream's "exit"
    std::string_view meaning;  // for --help and the manual page
    Restart restart;
};

inline constexpr std::array<RunEndRow, 9> run_ends = {{
    {RunEnd::nothing_left, 0, "nothing_left", "nothing is left to study", Restart::not_needed},
    {RunEnd::stop_rule, 0, "stop_rule", "a stop rule ended the run", Restart::not_needed},
    {RunEnd::bad_settings, 2, "bad_settings", "bad arguments or settings", Restart::never},
    {RunEnd::no_password, 2, "no_password", "no password for the account", Restart::never},
    {RunEnd::login_refused, 3, "login_refused",
     "the portal refused the login (also a password changed during the run)", Restart::never},
    {RunEnd::portal_unreachable, 4, "portal_unreachable",
     "the portal gave no reply, or only errors, for [portal] give_up_minutes",
     Restart::after_outage},
    {RunEnd::page_not_understood, 5, "page_not_understood",
     "the portal gave only pages this program does not understand for give_up_minutes",
     Restart::after_outage},
    {RunEnd::courses_set_aside, 6, "courses_set_aside",
     "only courses are left that the portal would not open", Restart::after_an_hour},
    {RunEnd::interrupted, 130, "interrupted", "Ctrl-C or a stop signal (after logging out)",
     Restart::not_needed},
}};

constexpr const RunEndRow& run_end(RunEnd end) {
    for (const auto& row : run_ends) {
        if (row.end == end) {
            return row;
        }
    }
    return run_ends[0];
}

// The row of an exit code (the first, for 0 and 2); nullptr for a code no run chooses (a crash).
constexpr const RunEndRow* run_end_of_code(int code) {
    for (const auto& row : run_ends) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace velmora

#pragma once
// The command line of a headless run, read through the one table of its options into the
// front-end's own choices and the study settings. Neither the terminal nor the portal is
// touched: a test reads a command line as the program does.

#include <optional>
#include <string>

#include "study/study_settings.h"

namespace velmora {

// What the command line of a run gives.
struct HeadlessArguments {
    std::string data_dir;        // UTF-8
    std::string account;         // UTF-8, as typed
    std::string kind;            // "required" or "elective"
    std::string stop = "none";   // the --stop rule as given; elective courses read none
    std::string hours;           // as given; blank: velmora.ini's [study] hours
    bool answer_yes = false;     // the answer to every question a stop rule asks
    bool json = false;           // --status json: one JSON object a line
    bool stop_on_input = false;  // a line on standard input, or its end, ends the run
    // Made of the kind, the stop rule and the hours. Any hour when no hours are given: the
    // caller puts velmora.ini's there once it has read the file.
    StudySettings study;

    bool hours_given() const;  // --hours holds more than blanks
};

// The arguments read, or, when they cannot be used, why (the words printed after
// "velmora: ") and the exit code.
struct ArgumentsRead {
    std::optional<HeadlessArguments> arguments;
    std::string problem;
    int exit_code = 0;
};

// Reads argv[1] to argv[argc - 1] (UTF-8). --headless is taken and changes nothing; --help,
// --version, --test-push and --history are the caller's to answer before.
ArgumentsRead read_headless_arguments(int argc, const char* const* argv);

}  // namespace velmora

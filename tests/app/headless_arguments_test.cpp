// The headless program's command line as its option table reads it: what each argument sets,
// and what is refused, in which words and with which exit code.

#include "app/headless_arguments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velmora {
namespace {

// What a run was given, in the figures the run goes by.
struct Facts {
    std::string data_dir = "/d";
    std::string account = "a";
    CourseKind kind = CourseKind::required;
    StopMode stop_mode = StopMode::none;
    bool daily_close = false;
    bool daily_shut_down = false;
    bool daily_wait = false;
    int close_at = 0;
    int shut_down_at = 0;
    bool hours_given = false;
    std::string hours;  // as the study settings read them back; empty: any hour
    bool json = false;
    bool answer_yes = false;
    bool stop_on_input = false;

    bool operator==(const Facts&) const = default;
};

void PrintTo(const Facts& f, std::ostream* out) {
    *out << "dir=" << f.data_dir << " account=" << f.account
         << " kind=" << static_cast<int>(f.kind) << " stop=" << static_cast<int>(f.stop_mode)
         << " daily=" << f.daily_close << f.daily_shut_down << f.daily_wait
         << " close_at=" << f.close_at << " shut_down_at=" << f.shut_down_at
         << " hours_given=" << f.hours_given << " hours=" << f.hours << " json=" << f.json
         << " yes=" << f.answer_yes << " input=" << f.stop_on_input;
}

Facts facts_of(const HeadlessArguments& given) {
    const StudySettings& s = given.study;
    return {given.data_dir,
            given.account,
            s.course_kind,
            s.stop_mode,
            s.daily_close_program,
            s.daily_shut_down,
            s.daily_wait,
            s.close_at_total_hours,
            s.shut_down_at_total_hours,
            given.hours_given(),
            s.study_hours.text(),
            given.json,
            given.answer_yes,
            given.stop_on_input};
}

// The arguments after the program's name; `needed` puts the three a run needs first.
ArgumentsRead read_arguments(std::vector<std::string> args, bool needed = true) {
    if (needed) {
        args.insert(args.begin(), {"--data-dir", "/d", "--account", "a", "--kind", "required"});
    }
    args.insert(args.begin(), "velmora-headless");
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    argv.push_back(nullptr);
    return read_headless_arguments(static_cast<int>(args.size()), argv.data());
}

TEST(HeadlessArguments, EachOptionSetsWhatItNames) {
    const Facts plain{};
    struct Case {
        std::vector<std::string> args;  // after the three needed ones
        Facts expected;
    };
    const Case cases[] = {
        {{}, plain},
        {{"--headless"}, plain},
        {{"--data-dir", "/e", "--account", "b"}, {.data_dir = "/e", .account = "b"}},
        // The last one given counts.
        {{"--kind", "elective"}, {.kind = CourseKind::elective}},
        {{"--stop", "none"}, plain},
        {{"--stop", "daily-close"}, {.stop_mode = StopMode::daily_hours, .daily_close = true}},
        {{"--stop", "daily-shutdown"},
         {.stop_mode = StopMode::daily_hours, .daily_shut_down = true}},
        {{"--stop", "daily-wait"}, {.stop_mode = StopMode::daily_hours, .daily_wait = true}},
        {{"--stop", "total-close:10"}, {.stop_mode = StopMode::total_hours, .close_at = 10}},
        // The hours are cut to whole ones, as the launcher's start button cuts them.
        {{"--stop", "total-shutdown:2.5"},
         {.stop_mode = StopMode::total_hours, .shut_down_at = 2}},
        {{"--stop", "total-close:10000"},
         {.stop_mode = StopMode::total_hours, .close_at = 10000}},
        // Elective courses read no stop rule, so its hours are not judged either.
        {{"--kind", "elective", "--stop", "daily-close"}, {.kind = CourseKind::elective}},
        {{"--kind", "elective", "--stop", "total-close:0"}, {.kind = CourseKind::elective}},
        {{"--hours", "08:00-22:00"}, {.hours_given = true, .hours = "08:00-22:00"}},
        {{"--hours", " 08:00 - 11:30 ,14:00-17:30"},
         {.hours_given = true, .hours = "08:00-11:30,14:00-17:30"}},
        // Blanks are no hours: velmora.ini's are the run's then.
        {{"--hours", " \t"}, plain},
        {{"--status", "json"}, {.json = true}},
        {{"--status", "json", "--status", "text"}, plain},
        {{"--answer", "yes"}, {.answer_yes = true}},
        {{"--answer", "no"}, plain},
        {{"--stop-on-input"}, {.stop_on_input = true}},
    };
    for (const Case& c : cases) {
        const std::string given = testing::PrintToString(c.args);
        const ArgumentsRead got = read_arguments(c.args);
        ASSERT_TRUE(got.arguments.has_value()) << given << ": " << got.problem;
        EXPECT_EQ(facts_of(*got.arguments), c.expected) << given;
    }
}

TEST(HeadlessArguments, WhatCannotBeUsedIsRefusedWithItsWordsAndCodeTwo) {
    const std::string all_needed = "--data-dir, --account and --kind required|elective are needed";
    const std::string bad_stop_hours = "the hours of --stop must be a number from 1 to 10000";
    const std::string bad_hours =
        "--hours takes times of day such as 08:00-22:00, several joined by commas";
    struct Case {
        std::vector<std::string> args;
        bool needed;  // the three needed ones first
        std::string problem;
    };
    const Case cases[] = {
        {{"--bogus"}, true, "unknown argument --bogus"},
        // Options of other commands and of the desktop are not a run's.
        {{"--days", "3"}, true, "unknown argument --days"},
        {{"--demo"}, true, "unknown argument --demo"},
        // A switch takes no value: what follows it is the next argument.
        {{"--stop-on-input", "yes"}, true, "unknown argument yes"},
        {{"--account"}, true, "--account needs a value"},
        {{"--status"}, true, "--status needs a value"},
        {{"--status", "xml"}, true, "--status takes text or json"},
        {{"--answer", "maybe"}, true, "--answer takes yes or no"},
        {{"--kind", "both"}, true, all_needed},
        {{"--account", ""}, true, all_needed},
        {{"--data-dir", ""}, true, all_needed},
        // No data folder given: on this system a run has no default one.
        {{"--account", "a", "--kind", "required"}, false, all_needed},
        {{"--stop", "weekly"}, true, "unknown --stop rule weekly"},
        {{"--stop", "daily-close:5"}, true, "unknown --stop rule daily-close:5"},
        {{"--kind", "elective", "--stop", "weekly"}, true, "unknown --stop rule weekly"},
        {{"--stop", "total-close:0"}, true, bad_stop_hours},
        {{"--stop", "total-shutdown:abc"}, true, bad_stop_hours},
        {{"--stop", "total-close:10001"}, true, bad_stop_hours},
        {{"--stop", "total-close:99999999999999999999"}, true, bad_stop_hours},
        {{"--hours", "soon"}, true, bad_hours},
        {{"--hours", "08:00-08:00"}, true, bad_hours},
        // The arguments are judged before what they say, the stop rule before the hours.
        {{"--stop", "weekly", "--bogus"}, true, "unknown argument --bogus"},
        {{"--stop", "weekly", "--kind", "both"}, true, all_needed},
        {{"--hours", "soon", "--stop", "total-close:0"}, true, bad_stop_hours},
    };
    for (const Case& c : cases) {
        const std::string given = testing::PrintToString(c.args);
        const ArgumentsRead got = read_arguments(c.args, c.needed);
        EXPECT_FALSE(got.arguments.has_value()) << given;
        EXPECT_EQ(got.problem, c.problem) << given;
        EXPECT_EQ(got.exit_code, 2) << given;
    }
}

}  // namespace
}  // namespace velmora

#pragma once
// The supervisor's choices for each saved account (ticked for 开始所选, course kind, stop rule
// and its hours, study hours), what its copy takes at its next start. Kept in a private file
// beside the accounts file, a section an account, GBK as the accounts file is.

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "study/study_settings.h"

namespace velmora {

// The course kinds as a copy's --kind takes them (its --stop rules are stop_rule_names); the
// first is a row's until it chooses another.
inline constexpr std::array<std::string_view, 2> course_kind_values = {"required", "elective"};

struct SupervisorChoices {
    bool ticked = false;
    std::string kind = "required";  // one of course_kind_values
    std::string stop = "none";      // a word of stop_rule_names
    int hours = 50;                 // of the total-hours rules
    std::string study_hours;        // GBK; empty: velmora.ini's

    bool operator==(const SupervisorChoices&) const = default;
};

// A row's choices with the section that keeps them: the account as the file spells it.
struct KeptChoices {
    std::string section;  // GBK
    SupervisorChoices choices;
};

std::string supervisor_choices_file_name();  // the choices file's name, GBK

// The choices of each account (GBK), in the order given. Choices kept under another spelling
// of an account (account_key) are its own, and their section is the one written back; an
// account the file lacks has the defaults, under its own name. A value no copy takes reads
// as the default.
std::vector<KeptChoices> read_supervisor_choices(const std::filesystem::path& file,
                                                 const std::vector<std::string>& accounts);
// Every row's choices into its section; other sections and keys stay. Readable by the owner
// only, as the accounts file beside it.
bool write_supervisor_choices(const std::filesystem::path& file,
                              const std::vector<KeptChoices>& rows);

// The value when a copy takes it, else the default (the first of its list).
std::string known_kind(std::string_view value);
std::string known_stop_rule(std::string_view value);
// The hours of a total-hours rule, from 1 to max_stop_hours.
int kept_stop_hours(double hours);
// Rules whose hours are the row's own (total-…), and rules of five hours a day (daily-…).
bool total_hours_rule(std::string_view stop);
bool daily_rule(std::string_view stop);
// The stop rule as the copy's --stop takes it ("total-close:15").
std::string stop_argument(const SupervisorChoices& choices);
// Whether a copy can start with these study hours: none (velmora.ini's), or hours HoursOfDay
// reads.
bool study_hours_readable(const SupervisorChoices& choices);

}  // namespace velmora

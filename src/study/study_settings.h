#pragma once
// The choices made at the launcher: which courses to study and when to stop.

#include <array>
#include <string_view>

#include "portal/records.h"
#include "study/hours_of_day.h"

namespace velmora {

enum class StopMode {
    none,         // no rule chosen (or elective courses)
    daily_hours,  // five hours gained in a day
    total_hours,  // the total hours reach a number set at the launcher
};

struct StudySettings {
    bool daily_close_program = false;  // close once five hours were gained in a day
    bool daily_shut_down = false;      // power off once five hours were gained in a day
    int close_at_total_hours = 0;      // close once the total hours reach this (0: not set)
    int shut_down_at_total_hours = 0;  // power off once the total hours reach this (0: not set)
    // Five hours a day rest until the portal's next day (plus up to half an hour), then study
    // on: for runs nobody watches.
    bool daily_wait = false;
    StopMode stop_mode = StopMode::none;
    CourseKind course_kind = CourseKind::required;
    // The hours of the day to study in; outside them the run rests.
    HoursOfDay study_hours;
};

// The stop rules as a copy's --stop names them: a word, and for the total-hours rules the
// hours after a colon ("total-close:10"). The one vocabulary of the argument and of the
// supervisor's choices; the first is a run's own until it chooses another.
struct StopRuleName {
    std::string_view word;
    bool takes_hours = false;
};
inline constexpr std::array<StopRuleName, 6> stop_rule_names = {{{"none", false},
                                                                 {"daily-close", false},
                                                                 {"daily-shutdown", false},
                                                                 {"daily-wait", false},
                                                                 {"total-close", true},
                                                                 {"total-shutdown", true}}};
// The rule of that word set on `study` (`hours` for the total-hours rules); none for
// "none" or a word not in the table.
inline void set_stop_rule(std::string_view word, int hours, StudySettings& study) {
    if (word == "daily-close") {
        study.daily_close_program = true;
    } else if (word == "daily-shutdown") {
        study.daily_shut_down = true;
    } else if (word == "daily-wait") {
        study.daily_wait = true;
    } else if (word == "total-close") {
        study.close_at_total_hours = hours;
    } else if (word == "total-shutdown") {
        study.shut_down_at_total_hours = hours;
    } else {
        return;
    }
    study.stop_mode = word.starts_with("total-") ? StopMode::total_hours : StopMode::daily_hours;
}

// The user's answer to the stop rules' questions.
enum class ContinueChoice {
    none,            // not asked, or answered No
    past_target,     // go on past the total-hours target: not asked again
    stop_for_today,  // stop playing for today and post reflections
};

}  // namespace velmora

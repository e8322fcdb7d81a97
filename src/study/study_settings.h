#pragma once
// The choices made at the launcher: which courses to study and when to stop.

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

// The user's answer to the stop rules' questions.
enum class ContinueChoice {
    none,            // not asked, or answered No
    past_target,     // go on past the total-hours target: not asked again
    stop_for_today,  // stop playing for today and post reflections
};

}  // namespace velmora

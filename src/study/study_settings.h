#pragma once
// The choices made at the launcher: which courses to study and when to stop.

namespace velmora {

struct StudySettings {
    int daily_close_program = 0;       // close once five hours were gained in a day
    int daily_shut_down = 0;           // power off once five hours were gained in a day
    int close_at_total_hours = 0;      // close once the total hours reach this (0: not set)
    int shut_down_at_total_hours = 0;  // power off once the total hours reach this (0: not set)
    int stop_mode = 0;                 // 0 none, 1 the daily rule, 2 the total-hours rule
    int course_kind = 0;               // 0 not chosen, 1 required, 2 elective
};

}  // namespace velmora

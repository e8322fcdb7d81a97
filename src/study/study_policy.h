#pragma once
// The study's rules as a pure function of the settings, the figures the portal gave and the
// time: may a course play now, rest until when, which stop rule fires. The engine asks; the
// policy never asks back. A new rule ("electives only after 20:00") is a new case here and a
// row in its table test.

#include <chrono>
#include <optional>

#include "study/study_settings.h"
#include "study/hours_of_day.h"

namespace velmora {

// The figures a pass read; none for one the portal did not give this pass (a rule that
// needs it waits for a pass that has it).
struct StopFigures {
    std::optional<double> total_hours;   // required + elective, from the credit record
    std::optional<double> todays_hours;  // from the completed courses
    std::optional<double> hours_at_login;
};

enum class StopRule {
    daily_hours,  // five hours today
    total_hours,  // the total set at the launcher
    since_login,  // five hours gained since the login (with daily close)
};

enum class StopAction {
    rest_till_tomorrow,  // log out, study on the next portal day
    close_program,
    power_off,  // then the run ends as a close would, whether the system took it or not
};

struct StopDecision {
    // The total-hours target is reached: asked every pass until answered Yes.
    bool ask_total_target = false;
    // Today's five hours are reached (whatever follows from it).
    bool daily_reached = false;
    // The rule that ends studying now, and how.
    std::optional<StopRule> rule;
    StopAction action = StopAction::close_program;
    // No rule ends it: the user is asked to stop for today and post reflections.
    bool ask_reflections = false;
};

class StudyPolicy {
public:
    using Time = std::chrono::system_clock::time_point;

    // `hours`: the study hours as this copy keeps them (its own spread applied).
    StudyPolicy(StudySettings settings, HoursOfDay hours, std::chrono::minutes portal_utc_offset);

    // The stop rules, in their order: the total target's question, then the daily rule, the
    // total-hours rule and the since-login rule; the first that ends studying wins.
    StopDecision stop_rules(const StopFigures& figures, ContinueChoice choice) const;

    // The hours a course of this kind may play: the study hours (this copy's), narrowed by any
    // rule of the kind's own. Every question of hours below asks it.
    HoursOfDay hours_for(CourseKind kind) const;
    // A course of this kind may start now.
    bool may_play(CourseKind kind, Time t) const;
    // Closed for the kind: when it next opens.
    Time next_opening(CourseKind kind, Time t) const;
    // Open for the kind: when studying must stop; none for any hour.
    std::optional<Time> closing(CourseKind kind, Time t) const;
    // After the day's work: the next portal day's opening for the kind, `spread` after it when
    // the window is long enough to hold it.
    Time tomorrow_start(CourseKind kind, Time t, std::chrono::seconds spread) const;

    const StudySettings& settings() const { return settings_; }
    void set_course_kind(CourseKind kind) { settings_.course_kind = kind; }

private:
    StudySettings settings_;
    HoursOfDay hours_;
    std::chrono::minutes offset_;
};

}  // namespace velmora

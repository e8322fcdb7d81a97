/*
 * Decides, from the settings, one pass's figures and a given time, whether studying must end and
 * when a course may play. stop_rules returns at the first daily or total-hours rule that ends
 * studying, so the since-login rule is tried only when neither did. The questions of hours all go
 * through hours_for and pass on the portal's UTC offset. No clock is read here: the caller
 * supplies the time.
 */
#include "study/study_policy.h"

#include "base/numbers.h"
#include "study/study_rules.h"

namespace velmora {

StudyPolicy::StudyPolicy(StudySettings settings, HoursOfDay hours,
                         std::chrono::minutes portal_utc_offset)
    : settings_(std::move(settings)), hours_(std::move(hours)), offset_(portal_utc_offset) {}

StopDecision StudyPolicy::stop_rules(const StopFigures& f, ContinueChoice choice) const {
    // The target's question is set before any return, so it can come back together with a rule
    // that ends the run.
    StopDecision d;
    const StudySettings& s = settings_;
    // 1. The total-hours target.
    d.ask_total_target = f.total_hours && choice != ContinueChoice::past_target &&
                         hours_reach(*f.total_hours, total_hours_target);
    // 2. Five hours today.
    if (f.todays_hours && hours_reach(*f.todays_hours, daily_hours_limit) &&
        s.stop_mode == StopMode::daily_hours) {
        d.daily_reached = true;
        // With several daily settings on, resting wins over closing, and closing over powering
        // off.
        if (s.daily_wait) {
            d.rule = StopRule::daily_hours;
            d.action = StopAction::rest_till_tomorrow;
            return d;
        }
        if (s.daily_close_program) {
            d.rule = StopRule::daily_hours;
            d.action = StopAction::close_program;
            return d;
        }
        if (s.daily_shut_down) {
            d.rule = StopRule::daily_hours;
            d.action = StopAction::power_off;
            return d;
        }
        d.ask_reflections = true;
    }
    // 3. The total hours set at the launcher.
    if (f.total_hours && s.stop_mode == StopMode::total_hours) {
        // Zero turns this limit off; without the check a total of 0 hours would already reach it.
        if (s.close_at_total_hours > 0 && hours_reach(*f.total_hours, s.close_at_total_hours)) {
            d.rule = StopRule::total_hours;
            d.action = StopAction::close_program;
            return d;
        }
        if (s.shut_down_at_total_hours > 0 && hours_reach(*f.total_hours, s.shut_down_at_total_hours)) {
            d.rule = StopRule::total_hours;
            d.action = StopAction::power_off;
            return d;
        }
    }
    // 4. Five hours gained since the login close the program at once.
    if (f.total_hours && f.hours_at_login && s.daily_close_program &&
        hours_reach(*f.total_hours - *f.hours_at_login, daily_hours_limit)) {
        // A login at 20 hours and a total of 25 gives 5 gained, whatever the stop mode.
        d.rule = StopRule::since_login;
        d.action = StopAction::close_program;
        d.ask_reflections = false;
    }
    return d;
}

HoursOfDay StudyPolicy::hours_for(CourseKind) const {
    return hours_;
}

bool StudyPolicy::may_play(CourseKind kind, Time t) const {
    return hours_for(kind).open_at(t, offset_);
}

StudyPolicy::Time StudyPolicy::next_opening(CourseKind kind, Time t) const {
    return hours_for(kind).next_opening(t, offset_);
}

std::optional<StudyPolicy::Time> StudyPolicy::closing(CourseKind kind, Time t) const {
    return hours_for(kind).closing(t, offset_);
}

StudyPolicy::Time StudyPolicy::tomorrow_start(CourseKind kind, Time t, std::chrono::seconds spread) const {
    const HoursOfDay hours = hours_for(kind);
    // Counted from the next midnight, since before today's opening a search from t could give
    // today's.
    const Time opening = hours.next_opening(next_portal_midnight(t, offset_), offset_);
    // An 08:00 opening with a 20-minute spread gives 08:20; if the window shuts at 08:10, 08:00
    // stands.
    const Time at = opening + spread;
    return hours.open_at(at, offset_) ? at : opening;  // a window shorter than the spread
}

}  // namespace velmora

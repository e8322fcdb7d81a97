#pragma once
// When a run rests and till when: outside the hours a course of its kind may play, after the
// day's work till a moment of this copy's own on the next portal day, and when the study hours'
// timer looks next. The engine asks it before every pass (and so every opening) and rests on
// its word. What the hours are for a kind of course is the policy's alone (hours_for), so a
// rule of hours is one change there and a row of its table test.

#include <chrono>
#include <optional>
#include <random>
#include <utility>

#include "study/study_policy.h"
#include "study/study_state.h"

namespace velmora {

class RestPlan {
public:
    using Time = std::chrono::system_clock::time_point;

    struct Rest {
        RestReason reason;
        Time until;
    };

    // `next_day_spread`: how far after the next day's opening this copy's moment may lie.
    RestPlan(const StudyPolicy& policy, std::chrono::seconds next_day_spread, std::mt19937& random)
        : policy_(policy), next_day_spread_(next_day_spread), random_(random) {}

    // This copy's own study hours: each window opened a drawn moment later and closed one
    // earlier (at most `spread`), so that copies do not log in or out at the same second.
    static HoursOfDay copy_hours(const HoursOfDay& hours,
                                 std::pair<std::chrono::seconds, std::chrono::seconds> spread,
                                 std::mt19937& random);

    // None while a course of `kind` may play at `now`; else the rest till it may.
    std::optional<Rest> outside_hours(CourseKind kind, Time now) const;
    // The day's work is done: till the next portal day's opening, at this copy's own moment.
    Rest till_tomorrow(RestReason reason, CourseKind kind, Time now);
    // While a course of `kind` may play: when its hours close (none: they do not).
    std::optional<Time> closing(CourseKind kind, Time now) const;
    // A rest whose timer came: none when it is over, else when to look again.
    std::optional<Time> goes_on(const StudyRest& rest, CourseKind kind, Time now) const;

    // The wait of a timer set for `at`: at least a moment, at most `longest` (set again then,
    // so a clock set forward or a long night is seen in time).
    static std::chrono::milliseconds timer_wait(Time at, Time now, std::chrono::milliseconds longest);

private:
    const StudyPolicy& policy_;
    std::chrono::seconds next_day_spread_;
    std::mt19937& random_;
};

}  // namespace velmora

/*
 * Asks the policy whether a kind of course may play and turns the answer into a rest with an end,
 * or none. The random shifts come from a generator held by reference, so each draw changes what
 * its later users get.
 */
#include "study/rest_plan.h"

#include <algorithm>

#include "base/log.h"

namespace velmora {
namespace {

// Both limits can be drawn. A negative `most` counts as 0, since the distribution needs its lower
// limit not to exceed its upper.
std::chrono::seconds draw(std::chrono::seconds most, std::mt19937& random) {
    return std::chrono::seconds(
        std::uniform_int_distribution<long long>(0, std::max<long long>(0, most.count()))(random));
}

}  // namespace

HoursOfDay RestPlan::copy_hours(const HoursOfDay& hours,
                                std::pair<std::chrono::seconds, std::chrono::seconds> spread,
                                std::mt19937& random) {
    if (hours.any_hour()) {
        return hours;
    }
    const auto later = draw(spread.first, random);
    const auto earlier = draw(spread.second, random);
    // One pair of draws serves all windows. narrowed() may shift a short window by less, so the
    // logged hours can differ from the logged seconds.
    const HoursOfDay own = hours.narrowed(later, earlier);
    log_info("study hours: this copy begins " + std::to_string(later.count()) +
             " s after each opening and ends " + std::to_string(earlier.count()) +
             " s before each closing (" + own.text() + ")");
    return own;
}

std::optional<RestPlan::Rest> RestPlan::outside_hours(CourseKind kind, Time now) const {
    if (policy_.may_play(kind, now)) {
        return std::nullopt;
    }
    return Rest{RestReason::study_hours, policy_.next_opening(kind, now)};
}

// Draws anew at each call, so keep the returned moment: asking again can give another.
RestPlan::Rest RestPlan::till_tomorrow(RestReason reason, CourseKind kind, Time now) {
    return Rest{reason, policy_.tomorrow_start(kind, now, draw(next_day_spread_, random_))};
}

std::optional<RestPlan::Time> RestPlan::closing(CourseKind kind, Time now) const {
    return policy_.closing(kind, now);
}

std::optional<RestPlan::Time> RestPlan::goes_on(const StudyRest& rest, CourseKind kind,
                                                Time now) const {
    if (now >= rest.until && policy_.may_play(kind, now)) {
        return std::nullopt;
    }
    return std::max(rest.until, policy_.next_opening(kind, now));
}

std::chrono::milliseconds RestPlan::timer_wait(Time at, Time now, std::chrono::milliseconds longest) {
    // Rounded up so the timer does not come just before `at`. A moment already past gives 1 ms,
    // because EngineThread::set_timer() takes 0 as stop.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - now);
    return std::clamp(wait, std::chrono::milliseconds(1), longest);
}

}  // namespace velmora

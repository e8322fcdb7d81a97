#pragma once
// The failures of each step of the study that reads the portal: how many in a row, since
// when, how the last went, and when the step may be tried again. Each step counts its own: a
// good read of another page does not make a failing step due again. No words, no portal.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "portal/portal_connection.h"

namespace velmora {

enum class PortalStep { login, course_list, credit_record, todays_hours, course_opening };

// A step, and for a course's opening the course (empty: every course's opening).
using StepKey = std::pair<PortalStep, std::string>;

struct StepTrouble {
    size_t failures = 0;      // in a row
    size_t own_failures = 0;  // a course's opening: those while the portal answered
    std::chrono::steady_clock::time_point first{};
    std::chrono::steady_clock::time_point next_try{};  // no request for the step before
    ReadOutcome last = ReadOutcome::unreachable;
};

class StepTroubles {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `retry_delays`: the waits after the 1st, 2nd … failure in a row; after the last, the
    // last again. `now`: time that only moves forward.
    StepTroubles(std::vector<std::chrono::milliseconds> retry_delays, Clock now);

    // An answer clears the step; anything else counts a failure and sets its next try.
    ReadOutcome track(const StepKey& key, ReadOutcome outcome);
    // The step has no failure to wait out.
    bool due(const StepKey& key) const;
    // The wait its failures in a row call for.
    std::chrono::milliseconds wait_before_next_try(const StepKey& key) const;
    // Until its next try from now, at least a moment (a wait of 0 would stop a timer).
    std::chrono::milliseconds wait_from_now(const StepKey& key) const;
    // The step has failed for longer than `limit` by its next try (given up at the last try
    // before the time would be over, not one wait after it).
    bool failing_longer_than(const StepKey& key, std::chrono::milliseconds limit) const;
    // Counted as failing at least from its third try (several steps taken as one outage).
    void escalate(const StepKey& key, ReadOutcome outcome);

    const StepTrouble* find(const StepKey& key) const;
    StepTrouble* find(const StepKey& key);
    bool failing(const StepKey& key) const { return find(key) != nullptr; }
    void forget(const StepKey& key);
    void clear();

    // An outage is told once, when one of its steps fails the third time in a row: true
    // then (and the outage counts as told until every step has answered again).
    bool tell_now(const StepKey& key);

private:
    std::vector<std::chrono::milliseconds> delays_;
    Clock now_;
    std::map<StepKey, StepTrouble> troubles_;
    bool told_ = false;
};

}  // namespace velmora

#pragma once
// When a study copy that ended is started again: a pure rule over how it ended, the crashes
// of the last hour and the time, so it is tested with a clock of the test's own.

#include <chrono>
#include <deque>
#include <vector>

namespace velmora {

struct RestartDecision {
    enum class Kind {
        stay_ended,     // it ended by its own choice (done, refused, bad settings) or was stopped
        restart,        // start it again after `wait`
        stop_retrying,  // it crashed once more within the hour than there are waits
    };
    Kind kind = Kind::stay_ended;
    std::chrono::milliseconds wait{0};
    bool crashed = false;
};

class RestartRule {
public:
    using Clock = std::chrono::steady_clock;
    struct Waits {
        // After the 1st, 2nd, 3rd crash within an hour; one more ends the restarts.
        std::vector<std::chrono::milliseconds> after_crash = {
            std::chrono::seconds(10), std::chrono::seconds(60), std::chrono::minutes(5)};
        // A copy that gave up on the portal, and one left with set-aside courses only.
        std::chrono::milliseconds after_outage = std::chrono::minutes(30);
        std::chrono::milliseconds after_set_aside = std::chrono::hours(1);
        // Set-aside ends in a row wait twice as long each time (1 h, 2 h, 4 h …), at most this.
        std::chrono::milliseconds longest_after_set_aside = std::chrono::hours(24);
    };

    explicit RestartRule(Waits waits) : waits_(std::move(waits)) {}

    // The copy ended with `exit_code` (`signalled`: killed by a signal, no code of its own);
    // `stopped`: the user stopped it.
    RestartDecision after_end(int exit_code, bool signalled, bool stopped, Clock::time_point now);
    // Crashes started again within the last hour, as of the last end.
    int recent_crashes() const { return static_cast<int>(crashes_.size()); }

private:
    Waits waits_;
    std::deque<Clock::time_point> crashes_;  // within the last hour
    int set_aside_ends_ = 0;                  // ends with set-aside courses only, in a row
};

}  // namespace velmora

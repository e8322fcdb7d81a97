#include "accounts/restart_rule.h"

#include <algorithm>

#include "base/run_ends.h"

namespace velmora {

RestartDecision RestartRule::after_end(int exit_code, bool signalled, bool stopped,
                                       Clock::time_point now) {
    if (stopped) {
        return {};
    }
    const RunEndRow* end = signalled ? nullptr : run_end_of_code(exit_code);
    if (end == nullptr || end->restart != Restart::after_an_hour) {
        set_aside_ends_ = 0;
    }
    if (end != nullptr) {
        // Its own choice: some wait for the portal or its courses to mend, the rest stay ended.
        switch (end->restart) {
            case Restart::after_outage:
                return {RestartDecision::Kind::restart, waits_.after_outage, false};
            case Restart::after_an_hour: {
                // Courses the portal will not open rarely mend within the hour: each end of
                // the same kind in a row doubles the wait, up to the longest.
                auto wait = waits_.after_set_aside;
                for (int i = 0; i < set_aside_ends_ && wait < waits_.longest_after_set_aside; ++i) {
                    wait *= 2;
                }
                ++set_aside_ends_;
                return {RestartDecision::Kind::restart,
                        std::min(wait, waits_.longest_after_set_aside), false};
            }
            case Restart::not_needed:
            case Restart::never:
                return {};
        }
    }
    while (!crashes_.empty() && now - crashes_.front() > std::chrono::hours(1)) {
        crashes_.pop_front();
    }
    crashes_.push_back(now);
    if (crashes_.size() > waits_.after_crash.size()) {
        return {RestartDecision::Kind::stop_retrying, {}, true};
    }
    return {RestartDecision::Kind::restart, waits_.after_crash[crashes_.size() - 1], true};
}

}  // namespace velmora

// When the supervisor starts a copy again, on a clock of the test's own.

#include "accounts/restart_rule.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono;
using Kind = RestartDecision::Kind;

TEST(RestartRule, ByHowTheCopyEnded) {
    struct Case {
        const char* why;
        int code;
        bool signalled;
        bool stopped;
        Kind kind;
        milliseconds wait;
    };
    const Case cases[] = {
        {"done", 0, false, false, Kind::stay_ended, {}},
        {"bad settings", 2, false, false, Kind::stay_ended, {}},
        {"login refused", 3, false, false, Kind::stay_ended, {}},
        {"portal unreachable", 4, false, false, Kind::restart, minutes(30)},
        {"pages not understood", 5, false, false, Kind::restart, minutes(30)},
        {"only set-aside courses", 6, false, false, Kind::restart, hours(1)},
        {"interrupted", 130, false, false, Kind::stay_ended, {}},
        {"a code no run chooses", 1, false, false, Kind::restart, seconds(10)},
        {"killed", 9, true, false, Kind::restart, seconds(10)},
        {"stopped by the user, however it ended", 9, true, true, Kind::stay_ended, {}},
    };
    for (const Case& c : cases) {
        RestartRule rule({});
        const RestartDecision d = rule.after_end(c.code, c.signalled, c.stopped, steady_clock::time_point{});
        EXPECT_EQ(d.kind, c.kind) << c.why;
        EXPECT_EQ(d.wait, c.wait) << c.why;
    }
}

TEST(RestartRule, CrashesWithinAnHourWaitLongerThenStop) {
    RestartRule rule({});
    steady_clock::time_point now{};
    std::vector<milliseconds> waits;
    for (int i = 0; i < 3; ++i) {
        const RestartDecision d = rule.after_end(1, false, false, now);
        ASSERT_EQ(d.kind, Kind::restart);
        waits.push_back(d.wait);
        now += minutes(10);
    }
    EXPECT_EQ(waits, (std::vector<milliseconds>{seconds(10), minutes(1), minutes(5)}));
    EXPECT_EQ(rule.recent_crashes(), 3);
    EXPECT_EQ(rule.after_end(1, false, false, now).kind, Kind::stop_retrying);
    // An hour later the oldest crashes no longer count.
    now += minutes(61);
    const RestartDecision later = rule.after_end(1, false, false, now);
    EXPECT_EQ(later.kind, Kind::restart);
    EXPECT_EQ(rule.recent_crashes(), 1);
}

// A copy left with courses the portal will not open ends again and again: each end in a row
// waits twice as long, at most a day; any other end starts the doubling afresh.
TEST(RestartRule, SetAsideEndsInARowBackOffToADay) {
    RestartRule rule({});
    std::vector<milliseconds> waits;
    for (int i = 0; i < 7; ++i) {
        waits.push_back(rule.after_end(6, false, false, steady_clock::time_point{}).wait);
    }
    EXPECT_EQ(waits, (std::vector<milliseconds>{hours(1), hours(2), hours(4), hours(8), hours(16),
                                                hours(24), hours(24)}));
    rule.after_end(4, false, false, steady_clock::time_point{});
    EXPECT_EQ(rule.after_end(6, false, false, steady_clock::time_point{}).wait, hours(1));
}

}  // namespace
}  // namespace velmora

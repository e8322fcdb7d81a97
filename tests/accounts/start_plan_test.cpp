// Which rows 开始所选 starts and when, and why a row does not start, on a clock of the test's
// own.

#include "accounts/start_plan.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "settings/supervisor_choices.h"

namespace velmora {
namespace {

using namespace std::chrono;

// Checks planned start times and the reasons for refusing a row, using a fixed clock and seeded
// random numbers so that the expected values can be exact. The plan tests pass row states, earlier
// times and gap limits to plan_starts and measure the result from now or from start to start. The
// refusal test gives start_refusal a row's study hours and a number of running copies. In the
// tables, why names the case that failed.
const system_clock::time_point now = system_clock::time_point{} + hours(24 * 365 * 56);

constexpr StartRow idle{};
constexpr StartRow ticked{.ticked = true};
// Running and waiting rows are ticked too, so a plan that looked at the tick alone would start
// them again.
constexpr StartRow running{.ticked = true, .running = true};
constexpr StartRow waiting{.ticked = true, .waiting = true};

// The plan as (row, seconds after now).
std::vector<std::pair<int, long long>> from_now(const std::vector<PlannedStart>& plan) {
    std::vector<std::pair<int, long long>> out;
    for (const PlannedStart& p : plan) {
        out.emplace_back(p.row, duration_cast<seconds>(p.at - now).count());
    }
    return out;
}

TEST(StartPlan, TickedRowsOneByOneAfterWhatWaitsOrStartedLast) {
    struct Case {
        const char* why;
        std::vector<StartRow> rows;
        std::optional<seconds> last_waiting;  // after now
        std::optional<seconds> last_start;    // after now
        std::vector<std::pair<int, long long>> starts;
        // Equal ends leave the draw one possible gap, which lets the cases expect exact seconds.
        StartGaps gaps{30s, 30s};
    };
    // With a row waiting until 40 the first start is 40 + 30 = 70 and the next 100. A last start
    // at -10 gives -10 + 30 = 20, and one at -30 gives 0.
    const Case cases[] = {
        {"nothing ticked", {idle, idle}, {}, {}, {}},
        {"in row order, the first at once", {ticked, idle, ticked, ticked}, {}, {},
         {{0, 0}, {2, 30}, {3, 60}}},
        {"a running row is left", {running, ticked}, {}, {}, {{1, 0}}},
        {"after the rows waiting already", {waiting, ticked, ticked}, 40s, {}, {{1, 70}, {2, 100}}},
        {"a waiting row past its time: a gap from now", {waiting, ticked}, -10s, {}, {{1, 30}}},
        {"a start less than the shortest gap ago: a gap after it", {ticked, ticked}, {}, -10s,
         {{0, 20}, {1, 50}}},
        {"a start the shortest gap ago: at once", {ticked}, {}, -30s, {{0, 0}}},
        {"rows waiting count, not the last start", {waiting, ticked}, 5s, -10s, {{1, 35}}},
        {"a longest gap below the shortest is the shortest", {ticked, ticked}, {}, {},
         {{0, 0}, {1, 30}}, {30s, 10s}},
    };
    for (const Case& c : cases) {
        std::mt19937 random(1);
        const auto at = [](std::optional<seconds> after) {
            return after ? std::optional(now + *after) : std::nullopt;
        };
        EXPECT_EQ(from_now(plan_starts(c.rows, at(c.last_waiting), at(c.last_start), now, c.gaps,
                                       random)),
                  c.starts)
            << c.why;
    }
}

TEST(StartPlan, GapsAreDrawnWithinTheRangeAndTheSeedRepeatsThem) {
    const std::vector<StartRow> rows(20, ticked);
    const auto plan = [&](unsigned seed) {
        std::mt19937 random(seed);
        return plan_starts(rows, {}, {}, now, {.shortest = 30s, .longest = 120s}, random);
    };
    const std::vector<PlannedStart> first = plan(7);
    // Ends the test on a wrong size, since front() below needs a plan with entries.
    ASSERT_EQ(first.size(), rows.size());
    EXPECT_EQ(first.front().at, now);
    std::set<long long> gaps;
    for (size_t i = 1; i < first.size(); ++i) {
        const long long gap = duration_cast<seconds>(first[i].at - first[i - 1].at).count();
        EXPECT_GE(gap, 30);
        EXPECT_LE(gap, 120);
        gaps.insert(gap);
    }
    // A constant gap of 30 would pass both range checks, so the 19 gaps must also show more than
    // one value.
    EXPECT_GT(gaps.size(), 1u) << "the gaps are all one";
    // The lambda seeds a new generator on each call, so seed 7 has to give the same plan again.
    EXPECT_EQ(plan(7), first);
}

TEST(StartPlan, ARowStartsWithStudyHoursThatReadAndRoomForOneMoreCopy) {
    struct Case {
        const char* why;
        const char* study_hours;
        int running;
        StartRefusal refusal;
    };
    // The cap passed below is 10, so 9 running copies leave one place and 10 leave none. The last
    // case meets both reasons and expects the study hours one.
    const Case cases[] = {
        {"velmora.ini's hours, room for one more", "", 9, StartRefusal::none},
        {"hours that read", "08:30-11:30,14:00-17:30", 0, StartRefusal::none},
        {"hours in words", "8点到22点", 0, StartRefusal::study_hours},
        {"a window of no length", "08:00-08:00", 0, StartRefusal::study_hours},
        {"as many copies as may run", "", 10, StartRefusal::copies_at_cap},
        {"hours that do not read say so before the cap", "08:00", 10, StartRefusal::study_hours},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(start_refusal({.study_hours = c.study_hours}, c.running, 10), c.refusal) << c.why;
    }
}

}  // namespace
}  // namespace velmora

// The engine's parts on their own, on a clock of the test's: each step's failures and their
// back-off, and which listed courses go into the queue.

#include <gtest/gtest.h>

#include "study/course_selection.h"
#include "study/step_troubles.h"

namespace velmora {
namespace {

using namespace std::chrono;
using Time = steady_clock::time_point;

TEST(StepTroubles, EachStepCountsItsOwnFailuresAndWaitsItsBackOff) {
    Time now{};
    StepTroubles troubles({seconds(10), seconds(30), seconds(60)}, [&] { return now; });
    const StepKey list{PortalStep::course_list, {}};
    const StepKey credits{PortalStep::credit_record, {}};
    struct Try {
        ReadOutcome outcome;
        milliseconds wait;  // before the next try
        bool told;          // the outage is told now
    };
    const Try tries[] = {{ReadOutcome::failed, seconds(10), false},
                         {ReadOutcome::failed, seconds(30), false},
                         {ReadOutcome::unreachable, seconds(60), true},
                         {ReadOutcome::failed, seconds(60), false}};
    for (const Try& t : tries) {
        EXPECT_TRUE(troubles.due(list));
        troubles.track(list, t.outcome);
        EXPECT_EQ(troubles.wait_from_now(list), t.wait);
        EXPECT_FALSE(troubles.due(list));
        EXPECT_EQ(troubles.tell_now(list), t.told);
        EXPECT_TRUE(troubles.due(credits)) << "another step is not held by this one";
        now += t.wait;
    }
    // Failing since the first try: 160 s, and its next try 60 s on.
    EXPECT_TRUE(troubles.failing_longer_than(list, seconds(200)));
    EXPECT_FALSE(troubles.failing_longer_than(list, seconds(230)));
    troubles.track(list, ReadOutcome::answer);
    EXPECT_FALSE(troubles.failing(list));
    // An answer of every step ends the outage: a new one is told again.
    for (int i = 0; i < 3; ++i) {
        troubles.track(credits, ReadOutcome::unreachable);
    }
    EXPECT_TRUE(troubles.tell_now(credits));
}

TEST(CourseSelection, WhatGoesIntoTheQueue) {
    Time now{};
    CourseSelection selection([&] { return now; }, hours(1), {minutes(3), minutes(5)});
    const CourseEntry a{"A", "1", "30"}, b{"B", "2", "30"}, c{"C", "3", "30"};
    const CourseList list = {a, b, c};
    EXPECT_EQ(selection.select(list, "d1").queue, list);

    // Set aside: after the others once its hour is over; forgotten once no longer listed.
    selection.set_aside(a);
    EXPECT_EQ(selection.select(list, "d1").queue, (CourseList{b, c}));
    now += hours(1);
    EXPECT_EQ(selection.select(list, "d1").queue, (CourseList{b, c, a}));
    selection.set_aside(b);
    EXPECT_EQ(selection.select({a, c}, "d1").queue, (CourseList{a, c}));
    EXPECT_TRUE(selection.set_aside_courses().empty());

    // Counted in full yet listed: left for that portal day, said once.
    selection.counted_full("3", "d1");
    auto selected = selection.select(list, "d1");
    EXPECT_EQ(selected.queue, (CourseList{a, b}));
    EXPECT_EQ(selected.left_for_today, 1);
    EXPECT_EQ(selected.newly_left, (std::vector<CourseEntry>{c}));
    EXPECT_TRUE(selection.select(list, "d1").newly_left.empty());
    EXPECT_EQ(selection.select(list, "d2").queue, list);
    // Counted in full on a second portal day: left for good, said once; so is one the record
    // has counted full on two days already.
    EXPECT_TRUE(selection.counted_full("3", "d2"));
    EXPECT_FALSE(selection.counted_full("3", "d2"));
    selected = selection.select(list, "d2");
    EXPECT_EQ(selected.queue, (CourseList{a, b}));
    EXPECT_EQ(selected.left_for_today, 0);
    EXPECT_EQ(selection.select(list, "d3").queue, (CourseList{a, b}));
    selection.days_counted_full = [](const std::string& id) {
        return id == "1" ? std::vector<std::string>{"d0", "d1"} : std::vector<std::string>{};
    };
    selected = selection.select(list, "d3");
    EXPECT_EQ(selected.queue, (CourseList{b}));
    EXPECT_EQ(selected.newly_given_up, (std::vector<CourseEntry>{a}));
    EXPECT_TRUE(selection.select(list, "d3").newly_given_up.empty());

    // A list read empty: believed only when a read 3 minutes on agrees; rows forget it.
    EXPECT_FALSE(selection.believe_empty(CourseKind::elective));
    now += minutes(2);
    EXPECT_FALSE(selection.believe_empty(CourseKind::elective));
    now += minutes(1);
    EXPECT_TRUE(selection.believe_empty(CourseKind::elective));
    selection.has_rows(CourseKind::elective);
    EXPECT_FALSE(selection.believe_empty(CourseKind::elective));

    // Different courses failing alike: the third makes it the portal's trouble; another way
    // of failing starts the row again.
    EXPECT_FALSE(selection.failed_alike("1", ReadOutcome::failed));
    EXPECT_FALSE(selection.failed_alike("1", ReadOutcome::failed));
    EXPECT_FALSE(selection.failed_alike("2", ReadOutcome::failed));
    EXPECT_FALSE(selection.failed_alike("3", ReadOutcome::not_the_page));
    EXPECT_FALSE(selection.failed_alike("1", ReadOutcome::not_the_page));
    EXPECT_TRUE(selection.failed_alike("2", ReadOutcome::not_the_page));
}

}  // namespace
}  // namespace velmora

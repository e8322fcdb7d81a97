/*
 * Drives a whole engine through its stop rules and checks how the run ends. Each test sets the
 * settings and the simulated portal's figures first, then builds the engine and logs in, because
 * the first pass over the rules already happens during the login. The outcome is read from the
 * recording view (notices, questions, exit code) and from the fixture's own records of waits and
 * power-offs. The last test needs no engine and checks a course's percent alone.
 */
#include <algorithm>

#include "engine_fixture.h"

namespace velmora::test {
namespace {

using std::chrono::milliseconds;

class StopRules : public EngineTest {
protected:
    // Replaces the whole list of completed days with one entry for today, so no other day counts.
    // The hours are text, as the scenario holds them.
    void hours_today(const std::string& hours) {
        scenario.completed = {{sim::today_date(), "今天", hours}};
    }
    // Puts the whole figure in the required hours and zeroes the elective ones, so their sum is
    // exactly the number given.
    void total_hours(double required) {
        scenario.required_hours_done = required;
        scenario.elective_hours_done = 0;
    }
    size_t logouts() const { return count("/portal/index!logout.action"); }
};

TEST_F(StopRules, DailyCloseGoesOnBelowFiveHoursAndEndsAtFive) {
    settings = {.daily_close_program = true,
                .stop_mode = StopMode::daily_hours,
                .course_kind = CourseKind::required};
    hours_today("4.9");
    make_engine();
    log_in();
    EXPECT_TRUE(view.notices.empty());
    EXPECT_EQ(view.exit_code, -1);
    EXPECT_EQ(front_id(), "1001");

    scenario.completed = {{sim::today_date(), "今天", "5"}};
    // The first engine is taken down by hand before the second is made. GoogleTest calls
    // TearDown() again after the body, so it must bear running twice.
    TearDown();
    view = RecordingView{};
    make_engine();
    log_in();
    EXPECT_EQ(view.notices, (std::vector<std::string>{"软件设置了够5学时关闭程序，五秒后关闭！"}));
    EXPECT_EQ(waits, (std::vector<milliseconds>{milliseconds(5000)}));
    EXPECT_EQ(view.exit_code, 0);
    EXPECT_TRUE(engine->ended());
    EXPECT_EQ(logouts(), 1u);
    EXPECT_EQ(view.status.count(1), 0u);  // nothing started playing
}

TEST_F(StopRules, DailyCloseEndsAtOnceAfterFiveHoursGainedSinceLogin) {
    settings = {.daily_close_program = true,
                .stop_mode = StopMode::daily_hours,
                .course_kind = CourseKind::required};
    // The total at login, from which the gain is counted.
    total_hours(47);
    scenario.minutes_per_read = 100;
    make_engine();
    log_in();
    EXPECT_EQ(view.exit_code, -1);
    // The first progress read already completed the course (48 hours); more came elsewhere.
    auto state = sim_->state();
    // A copy of the portal's state: the change reaches the simulation only through set_state(). 52
    // less the 47 at login is a gain of 5, just enough for the rule.
    state.required_hours_done = 52;
    sim_->set_state(state);
    engine->tick();
    EXPECT_EQ(view.exit_code, 0);
    // Unlike the rule on today's hours, this one closes with no notice and no five-second wait.
    EXPECT_TRUE(view.notices.empty());
    EXPECT_TRUE(waits.empty());
}

TEST_F(StopRules, TotalCloseAtItsThreshold) {
    struct Case {
        double total;
        bool ends;
    };
    // The threshold itself counts as reached: 59.5 leaves the exit code at -1, 60 sets it to 0.
    for (const Case c : {Case{59.5, false}, Case{60, true}}) {
        settings = {.close_at_total_hours = 60,
                    .stop_mode = StopMode::total_hours,
                    .course_kind = CourseKind::required};
        total_hours(c.total);
        view = RecordingView{};
        // The waits belong to the fixture, so a new view does not clear them.
        waits.clear();
        make_engine();
        log_in();
        EXPECT_EQ(view.exit_code, c.ends ? 0 : -1) << c.total;
        if (c.ends) {
            EXPECT_EQ(view.notices,
                      (std::vector<std::string>{"软件设置了够设置学时关闭程序，五秒后关闭！"}));
            EXPECT_EQ(waits.size(), 1u);
        }
        TearDown();
    }
}

TEST_F(StopRules, TotalShutDownNamesItsHoursWaitsAndPowersOff) {
    settings = {.shut_down_at_total_hours = 60,
                .stop_mode = StopMode::total_hours,
                .course_kind = CourseKind::required};
    total_hours(61);
    make_engine();
    log_in();
    // The notice names the threshold of 60 from the settings, not the 61 hours reached.
    EXPECT_EQ(view.notices, (std::vector<std::string>{"软件设置了够60学时关闭电脑，五秒后关闭！"}));
    EXPECT_EQ(waits.size(), 1u);
    EXPECT_EQ(power_offs, 1);
    EXPECT_EQ(view.told_of(StudyEvent::target_reached), 1u);
    EXPECT_EQ(view.told_of(StudyEvent::powering_off), 1u);
    // The power-off was refused: the run ends as the close rule would.
    EXPECT_EQ(view.exit_code, 0);
}

TEST_F(StopRules, TheTargetQuestionComesBackUntilAnsweredYes) {
    total_hours(83);
    scenario.minutes_per_read = 100;
    make_engine();
    // Queued before the login because the first question is asked during it: that one takes the
    // No, and the tick's question takes the Yes.
    view.answers = {false, true};
    log_in();
    ASSERT_EQ(view.questions.size(), 1u);
    EXPECT_EQ(view.questions[0], "总分已经够：83 是否继续");
    EXPECT_EQ(front_id(), "1001");  // studying goes on after a No
    engine->tick();
    EXPECT_EQ(view.questions.size(), 2u);
    EXPECT_EQ(view.told_of(StudyEvent::target_reached), 1u) << "asked every pass, told once";
    EXPECT_EQ(engine->continue_choice(), ContinueChoice::past_target);
    engine->tick();
    // A third question would find no answer left and get a No, but it would still be recorded and
    // raise the count to 3.
    EXPECT_EQ(view.questions.size(), 2u);  // not asked again
}

TEST_F(StopRules, DailyShutDownPowersOffAndEndsTheRun) {
    settings = {.daily_shut_down = true,
                .stop_mode = StopMode::daily_hours,
                .course_kind = CourseKind::required};
    hours_today("5");
    make_engine();
    log_in();
    EXPECT_EQ(view.notices, (std::vector<std::string>{"软件设置了够5学时关闭电脑，五秒后关闭！"}));
    EXPECT_EQ(power_offs, 1);
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(view.exit_code, 0);
    // Only periods above zero count as playing; a zero is the clock standing still and may be
    // present.
    EXPECT_EQ(std::count_if(periods.begin(), periods.end(), [](int p) { return p > 0; }), 0)
        << "nothing played";
}

// The percent the window shows (标签4): the portal's count over the length, one decimal,
// halves away from zero; nothing to divide by is 0.
TEST(PlayingCoursePercent, OfTheLengthToOneDecimal) {
    struct Case {
        std::optional<double> minutes, length;
        double percent;
    };
    // 1 of 16 is 6.25 percent, which binary floating point holds exactly, so it is a true tie and
    // must go up to 6.3. A missing length and a length of 0 are separate rows, since either would
    // leave nothing to divide by.
    const Case cases[] = {{12, 30, 40},      {1, 3, 33.3},    {1, 16, 6.3},  // 6.25 up
                          {std::nullopt, 30, 0}, {5, 0, 0},   {5, std::nullopt, 0},
                          {30, 30, 100}};
    for (const Case& c : cases) {
        PlayingCourse course;
        course.portal_minutes = c.minutes;
        course.length_minutes = c.length;
        // Allows for the last bits of a double, as 33.3 has no exact binary form. On a failure -1
        // stands for a missing value.
        EXPECT_DOUBLE_EQ(course.percent(), c.percent)
            << c.minutes.value_or(-1) << " of " << c.length.value_or(-1);
    }
}

}  // namespace
}  // namespace velmora::test

#include "engine_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono;

constexpr const char* record_page = "/student/studying_record!myRecord.action";
constexpr const char* completed_page = "/student/course!complete.action";
constexpr const char* list_page = "/student/course!list.action";
constexpr const char* login_post = "/student/j_security_check";

class Engine : public EngineTest {};

TEST_F(Engine, LoginShowsTheStudentAndStartsTheFirstCourse) {
    make_engine();
    log_in();
    EXPECT_EQ(view.login_caption, "student01登录成功");
    EXPECT_TRUE(view.logged_in_controls);
    ASSERT_EQ(remembered.size(), 1u);
    EXPECT_EQ(remembered[0].account, "student01");
    EXPECT_EQ(remembered[0].password, "pa'ss\\中");
    EXPECT_EQ(engine->session().hours_at_login, 13.5);

    // Two listed required courses are fewer than three: unstudied ones are started first.
    EXPECT_EQ(count("/student/course!checkStudy.action"), 0u);  // none unstudied here
    EXPECT_EQ(count(list_page), 3u);  // the list, the "not studied" list, the list again
    EXPECT_EQ(view.queue,
              (std::vector<std::string>{"习近平新时代中国特色社会主义思想概论", "基层治理（上）"}));
    EXPECT_EQ(view.course_tab, 0);
    EXPECT_EQ(view.playing_caption, "必修课未完成：2门   (进度一分钟刷新一次)");
    EXPECT_EQ(view.plan_caption,
              "计划总学时：50 学时 计划总学分：20 学分  学员： 张三  （学时可能延迟刷新）");
    EXPECT_EQ(view.status[0], "正在播放：");
    EXPECT_EQ(view.status[1], "习近平新时代中国特色社会主义思想概论");
    EXPECT_EQ(view.labels[StudyLabel::total_hours], "13.5");
    EXPECT_EQ(view.labels[StudyLabel::todays_hours], "今天获取学时： 0 学时");
    // 12 of 30 minutes counted before, one more by the first progress read.
    EXPECT_EQ(view.labels[StudyLabel::course_length], "30");
    EXPECT_EQ(view.labels[StudyLabel::minutes_counted], "13");
    EXPECT_EQ(view.labels[StudyLabel::percent_done], "43.3%");
    EXPECT_FLOAT_EQ(engine->clock_minutes(), 13.f);
    EXPECT_EQ(periods.back(), 20);
    EXPECT_EQ(view.busy_period, 0);
}

TEST_F(Engine, FailedLoginShowsThePortalLoginWindow) {
    make_engine();
    engine->log_in("student01", "wrong");
    EXPECT_EQ(view.login_caption, "帐号登录：登录失败请检查");
    EXPECT_EQ(view.portal_login_windows, 1);
    EXPECT_EQ(view.told_of(StudyEvent::login_refused), 1u);
    EXPECT_EQ(view.busy_period, 0);
    EXPECT_TRUE(remembered.empty());
    EXPECT_EQ(count(list_page), 0u);
}

TEST_F(Engine, EachPassReadsCreditsTwiceAndTodaysHoursOnceAndRefillsOnlyAnEmptyQueue) {
    scenario.minutes_per_read = 100;  // every course ends at its first tick
    make_engine();
    log_in();
    EXPECT_EQ(count(record_page), 3u);  // once at login, twice in the pass
    EXPECT_EQ(count(completed_page), 1u);
    sim_->clear_requests();
    engine->tick();  // ends the first course: one refresh, then a pass with a queue left
    EXPECT_EQ(count(record_page), 3u);
    EXPECT_EQ(count(completed_page), 1u);
    EXPECT_EQ(count(list_page), 0u);
    EXPECT_EQ(front_id(), "1002");
}

TEST_F(Engine, RequiredCoursesThenElectivesThenTheEnd) {
    scenario.minutes_per_read = 100;  // every course ends at its first tick
    scenario.courses.push_back({.user_course_id = "1003",
                                .course_id = "303",
                                .assign_id = "9",
                                .title = "未开始",
                                .started = false});
    for (int id = 42; id <= 1000; id += 1) {
        scenario.elective_catalog.push_back({id, "选修" + std::to_string(id), 5, 0.5});
    }
    make_engine();
    log_in();
    EXPECT_EQ(count("/student/course!checkStudy.action"), 1u);
    ASSERT_EQ(engine->queue().size(), 3u);
    for (int i = 0; i < 3; ++i)
        engine->tick();  // the three required courses
    // A list without rows may be a notice in the list's template: nothing is switched until
    // a read some minutes later agrees.
    EXPECT_EQ(engine->settings().course_kind, CourseKind::required);
    EXPECT_EQ(count("/student/course!selectCourse.action"), 0u);
    EXPECT_EQ(nothing_to_play, 0);
    ASSERT_FALSE(retry_timers.empty());
    EXPECT_GE(retry_timers.back(), minutes(3));
    EXPECT_LE(retry_timers.back(), minutes(5));
    retry_when_due();
    // No required course is left: the pass turned to electives for good.
    EXPECT_EQ(engine->settings().course_kind, CourseKind::elective);
    EXPECT_EQ(view.course_tab, 1);
    EXPECT_EQ(count("/student/course!selectCourse.action"), 45u);  // one elective was listed
    const size_t electives = engine->queue().size();
    ASSERT_GT(electives, 5u);

    // From here on the portal has no more electives to offer, whatever is drawn.
    auto state = sim_->state();
    state.elective_catalog.clear();
    sim_->set_state(state);
    sim_->clear_requests();

    for (size_t i = 0; i + 1 < electives; ++i)
        engine->tick();
    // Five or more were listed after the enrolments: no pass chose again while one was left.
    EXPECT_EQ(count("/student/course!selectCourse.action"), 0u);
    EXPECT_EQ(count(list_page), 0u);
    ASSERT_EQ(engine->queue().size(), 1u);
    EXPECT_EQ(nothing_to_play, 0);

    engine->tick();  // the last elective
    EXPECT_EQ(nothing_to_play, 0) << "one empty read ends nothing";
    EXPECT_EQ(count("/student/course!selectCourse.action"), 0u);
    retry_when_due();
    // The pass chose again, found nothing, and nothing plays: the end.
    EXPECT_EQ(count("/student/course!selectCourse.action"), 45u);
    // The elective list, again minutes later, and after choosing; no required.
    EXPECT_EQ(count(list_page), 3u);
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_TRUE(view.queue.empty());
    EXPECT_EQ(nothing_to_play, 1);
    EXPECT_EQ(engine->clock_period(), 0);
    EXPECT_EQ(periods.back(), 0);
    EXPECT_EQ(engine->settings().course_kind, CourseKind::elective);
    for (const auto& c : sim_->state().courses) {
        EXPECT_GE(c.minutes_done, c.length_minutes) << c.user_course_id;
    }
}

TEST_F(Engine, BothListsEmptyPlaysNothing) {
    scenario.courses.clear();
    scenario.required_hours_done = 50;  // the plan is met: nothing left is no surprise
    make_engine();
    log_in();
    EXPECT_EQ(nothing_to_play, 0);
    retry_when_due();  // the required list is empty again minutes later: electives
    EXPECT_EQ(nothing_to_play, 0);
    retry_when_due();  // and so is the elective list, before and after choosing
    EXPECT_TRUE(view.queue.empty());
    EXPECT_EQ(nothing_to_play, 1);
    EXPECT_TRUE(periods.empty());  // the clock was never started
    // Said, and nothing shown as playing.
    EXPECT_EQ(view.status[0], "没有可以播放的课程了");
    EXPECT_EQ(view.status[1], "");
    EXPECT_EQ(view.idle_looks, 1);
    EXPECT_EQ(view.told_of(StudyEvent::nothing_left), 1u);
    EXPECT_EQ(engine->state().phase, StudyPhase::nothing_left);
}

// The study clock's rules, with a portal that never counts unless a test says so.
class StudyClock : public EngineTest {
protected:
    void SetUp() override { scenario.minutes_per_read = 0; }
};

TEST_F(StudyClock, EndsByTheClockFiveMinutesPastTheLength) {
    make_engine();
    log_in();  // 12 of 30 counted: the clock starts at 12
    int ticks = 0;
    while (front_id() == "1001" && ticks < 100) {
        engine->tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 31);  // 12 + 31 × 0.75 = 35.25 is the first count at or past 35
}

TEST_F(StudyClock, EndsByThePortalCountAtTheLength) {
    scenario.courses[0].minutes_done = 29;
    scenario.minutes_per_read = 0.5;
    make_engine();
    log_in();  // 29.5 read at the start
    EXPECT_EQ(front_id(), "1001");
    engine->tick();  // 30 counted
    EXPECT_EQ(front_id(), "1002");
}

TEST_F(StudyClock, ALengthOfOneEndsOnlyByTheClock) {
    scenario.courses[0].length_minutes = 1;
    scenario.courses[0].minutes_done = 0;
    // Half a minute at the start, the whole minute by the first tick.
    scenario.minutes_per_read = 0.5;
    make_engine();
    log_in();
    EXPECT_EQ(engine->progress().minutes_done, "0");
    EXPECT_FLOAT_EQ(engine->clock_minutes(), 0.f);
    engine->tick();
    // The portal has counted the whole length, yet one minute does not exceed one.
    ASSERT_EQ(engine->progress().minutes_done, "1");
    EXPECT_EQ(view.labels[StudyLabel::percent_done], "100%");
    EXPECT_EQ(front_id(), "1001");
    int ticks = 1;
    while (front_id() == "1001" && ticks < 100) {
        engine->tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 8);  // 8 × 0.75 = 6: five minutes past the length
    ASSERT_EQ(view.told_of(StudyEvent::course_finished), 1u);
    EXPECT_EQ(view.told.back().second, "课程学习完成：" + scenario.courses[0].title);
}

TEST_F(StudyClock, NoLengthIsSkippedAtTheFirstTickWithoutACreditRefresh) {
    scenario.courses[0].length_minutes = 0;
    scenario.courses[0].minutes_done = 0;
    make_engine();
    log_in();
    EXPECT_EQ(view.labels[StudyLabel::percent_done], "0%");
    sim_->clear_requests();
    engine->tick();
    EXPECT_EQ(front_id(), "1002");
    EXPECT_EQ(count(record_page), 2u);  // only the next pass's own two reads
}

TEST_F(StudyClock, TheFirstTickAddsThreeQuartersAndShowsIt) {
    scenario.courses[0].minutes_done = 10;
    make_engine();
    log_in();
    EXPECT_FLOAT_EQ(engine->clock_minutes(), 10.f);
    engine->tick();
    EXPECT_EQ(view.labels[StudyLabel::minutes_counted], "10.75");
    EXPECT_EQ(view.labels[StudyLabel::percent_done], "33.3%");
    EXPECT_EQ(view.status[2], "视频播放中。。。。");
}

TEST_F(StudyClock, AStalledPortalGetsTheLoginAgainOnEveryTick) {
    scenario.courses[0].minutes_done = 0;
    make_engine();
    log_in();
    engine->set_clock_minutes(1.5);
    sim_->clear_requests();
    engine->tick();  // 2.25: not yet
    EXPECT_EQ(count(login_post), 0u);
    engine->tick();  // 3: the portal counted nothing, send the login
    EXPECT_EQ(count(login_post), 1u);
    engine->tick();
    EXPECT_EQ(count(login_post), 2u);
    // A portal that refuses the login gets it again only after the login's back-off: a
    // portal locks an account that keeps sending a wrong password.
    auto state = sim_->state();
    state.accounts[0].password = "changed";
    sim_->set_state(state);
    engine->tick();
    EXPECT_EQ(count(login_post), 3u);
    engine->tick();
    EXPECT_EQ(count(login_post), 3u);
}

TEST_F(StudyClock, AFinishThatStartsNothingEndsTheTick) {
    scenario.minutes_per_read = 100;
    scenario.courses.resize(1);
    make_engine();
    log_in();
    sim_->clear_requests();
    engine->tick();
    EXPECT_TRUE(engine->queue().empty());
    EXPECT_EQ(periods.back(), 0);  // stopped, and it stays stopped
    EXPECT_EQ(nothing_to_play, 0);  // the empty list is read again minutes later first
    EXPECT_EQ(count(record_page), 3u);  // the refresh and one pass, not a second pass
}

}  // namespace
}  // namespace velmora::test

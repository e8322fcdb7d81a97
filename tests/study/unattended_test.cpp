// Weeks unattended: nothing a person would not do again and again. A notice that looks like
// an empty list decides nothing, courses that all fail alike are the portal's trouble, each
// top-up draws its own courses, and a course the portal keeps listing is not replayed.

#include <set>

#include "engine_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono;

constexpr const char* list_page = "/student/course!list.action";
constexpr const char* enrolment = "/student/course!selectCourse.action";
constexpr const char* study_start = "/portal/study!start.action";

class Unattended : public EngineTest {
protected:
    void SetUp() override { scenario.minutes_per_read = 0; }
    std::vector<std::string> drawn_ids() const {
        std::vector<std::string> ids;
        for (const auto& r : requests_to(enrolment)) {
            ids.push_back(r.target.substr(r.target.find('=') + 1));
        }
        return ids;
    }
};

// A 200 notice in the site's table template is no "no course left": the required run does
// not turn to electives, enrols in nothing and does not end; minutes later the list is back.
TEST_F(Unattended, ANoticeInTheListsTemplateDecidesNothing) {
    make_engine();
    sim_->fail_next(list_page, 3, sim::PortalSim::Failure::table_notice);
    log_in();
    EXPECT_EQ(engine->settings().course_kind, CourseKind::required);
    EXPECT_EQ(count(enrolment), 0u);
    EXPECT_EQ(nothing_to_play, 0);
    EXPECT_EQ(count(study_start), 0u);
    ASSERT_FALSE(retry_timers.empty());
    EXPECT_GE(retry_timers.back(), minutes(3));
    EXPECT_LE(retry_timers.back(), minutes(5));
    retry_when_due();
    EXPECT_EQ(front_id(), "1001");
    EXPECT_EQ(engine->settings().course_kind, CourseKind::required);
    EXPECT_EQ(count(enrolment), 0u);
}

// A notice that lasts far longer than the recheck (half an hour of maintenance is ordinary)
// at the run's first read: the credit record shows the plan far from met, so it settles
// nothing however often it is read, and it is told once, as the portal's trouble.
TEST_F(Unattended, ANoticeLongerThanTheRecheckSettlesNothingAgainstThePortalsFigures) {
    make_engine();
    sim_->fail_next(list_page, 45, sim::PortalSim::Failure::table_notice);
    log_in();
    for (int i = 0; i < 30 && !engine->state().course; ++i) {
        EXPECT_EQ(engine->settings().course_kind, CourseKind::required);
        EXPECT_EQ(count(enrolment), 0u);
        EXPECT_EQ(nothing_to_play, 0);
        retry_when_due();
    }
    EXPECT_EQ(front_id(), "1001") << "the list is back, and its first course plays";
    EXPECT_EQ(count(enrolment), 0u);
    EXPECT_EQ(view.told_of(StudyEvent::page_not_understood), 1u);
    EXPECT_EQ(view.told_of(StudyEvent::nothing_left), 0u);
}

// A list that showed courses, then a notice after the top-up: the courses it showed are not
// on the completed list, so the run neither turns to electives nor ends; lasting past the
// give-up time, it ends as pages not understood, never as nothing left.
TEST_F(Unattended, ANoticeAfterAListWithCoursesIsThePortalsTroubleUntilTheGiveUp) {
    give_up_after = minutes(30);
    make_engine();
    sim_->fail_next(list_page, 1000, sim::PortalSim::Failure::table_notice, 2);
    log_in();
    for (int i = 0; i < 60 && !engine->ended(); ++i) {
        retry_when_due();
    }
    EXPECT_TRUE(engine->ended());
    EXPECT_EQ(gave_up_why, std::optional(GiveUp::page_not_understood));
    EXPECT_EQ(engine->settings().course_kind, CourseKind::required);
    EXPECT_EQ(count(enrolment), 0u);
    EXPECT_EQ(nothing_to_play, 0);
    EXPECT_EQ(count(study_start), 0u);
}

// The same notice for longer than the recheck's window (half an hour and more): it stays one
// spell of the portal's trouble, told once, and the give-up comes at its time, not later.
TEST_F(Unattended, ANoticeLongerThanHalfAnHourIsOneSpellToItsGiveUp) {
    give_up_after = minutes(50);
    make_engine();
    sim_->fail_next(list_page, 10000, sim::PortalSim::Failure::table_notice, 2);
    log_in();
    for (int i = 0; i < 300 && !engine->ended(); ++i) {
        retry_when_due();
    }
    EXPECT_TRUE(engine->ended());
    EXPECT_EQ(gave_up_why, std::optional(GiveUp::page_not_understood));
    EXPECT_EQ(view.told_of(StudyEvent::page_not_understood), 1u);
    EXPECT_EQ(count(enrolment), 0u);
}

// The figures that would judge the empty list cannot be read (the completed list answers
// errors): the list step fails as they did, and gives up as the portal's errors, not as
// pages not understood.
TEST_F(Unattended, AnEmptyListWhoseFiguresFailGivesUpAsTheirFailure) {
    give_up_after = minutes(30);
    make_engine();
    sim_->fail_next(list_page, 1000, sim::PortalSim::Failure::table_notice, 2);
    sim_->fail_next("/student/course!complete.action", 1000, sim::PortalSim::Failure::server_error, 1);
    log_in();
    for (int i = 0; i < 60 && !engine->ended(); ++i) {
        retry_when_due();
    }
    EXPECT_EQ(gave_up_why, std::optional(GiveUp::portal_unreachable));
    EXPECT_EQ(engine->settings().course_kind, CourseKind::required);
    EXPECT_EQ(count(enrolment), 0u);
}

// Every course fails to open the same way while the portal answers its probe: after three
// different courses it is the portal's trouble (one notice, the step's back-off, given up
// in time as any step), not a row of courses set aside and pushed one by one.
TEST_F(Unattended, CoursesThatAllFailAlikeAreThePortalsTrouble) {
    scenario.courses.push_back({.user_course_id = "1003",
                                .course_id = "303",
                                .assign_id = "7",
                                .title = "基层治理（下）",
                                .length_minutes = 45});
    give_up_after = minutes(30);
    make_engine();
    for (const char* id : {"1001", "1002", "1003"}) {
        sim_->break_course(id);
    }
    log_in();
    for (int i = 0; i < 5; ++i) {
        retry_when_due();  // 1001 three times, then 1002 three times, then 1003 once
    }
    EXPECT_TRUE(engine->set_aside().empty()) << "they were not at fault";
    EXPECT_EQ(view.told_of(StudyEvent::portal_error), 1u);
    EXPECT_EQ(view.told_of(StudyEvent::only_set_aside_left), 0u);
    EXPECT_EQ(retry_timers.back(), seconds(60));
    EXPECT_EQ(engine->queue().size(), 3u);
    while (gave_up == 0 && retry_timers.size() < 100) {
        retry_when_due();
    }
    EXPECT_EQ(gave_up_why, GiveUp::portal_unreachable) << "the portal's trouble, not exit 6";
    EXPECT_EQ(view.told_of(StudyEvent::portal_error), 1u) << "one notice";
}

// Each elective top-up draws its own courses: one generator a run, not one seed a call.
TEST_F(Unattended, EachTopUpDrawsOtherCourses) {
    settings.course_kind = CourseKind::elective;
    make_engine();
    log_in();  // one elective listed: 45 enrolments
    ASSERT_EQ(count(enrolment), 45u);
    const auto first = drawn_ids();
    sim_->clear_requests();
    engine->finish_course(CourseEnd::played);  // the queue empties: the list is short again
    ASSERT_EQ(count(enrolment), 45u);
    EXPECT_NE(drawn_ids(), first);
}

// The portal counted the whole length but keeps listing the course as unfinished: left for
// the day with one line, never replayed at every tick.
TEST_F(Unattended, ACourseThePortalKeepsListingIsLeftForTheDay) {
    scenario.courses.resize(1);
    scenario.courses[0].stays_listed = true;
    scenario.minutes_per_read = 100;
    make_engine();
    log_in();
    engine->tick();  // counted full
    EXPECT_EQ(count(study_start), 1u) << "not played again";
    EXPECT_EQ(view.told_of(StudyEvent::course_set_aside), 1u);
    for (const auto& [event, text] : view.told) {
        if (event == StudyEvent::course_set_aside) {
            EXPECT_NE(text.find("门户网站还没有把课程标为学完"), std::string::npos);
        }
    }
    // Not "nothing left" (a headless run would end for good): a rest until the next day.
    EXPECT_EQ(nothing_to_play, 0);
    ASSERT_TRUE(engine->resting());
    EXPECT_EQ(engine->state().rest->reason, RestReason::left_for_today);
    // The next portal day it is studied again.
    now = engine->state().rest->until;
    engine->study_hours_timer();
    EXPECT_EQ(count(study_start), 2u);
}

}  // namespace
}  // namespace velmora::test

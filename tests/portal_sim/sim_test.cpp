// The simulated portal's own behaviour that the client tests rely on.

#include <thread>

#include "../portal/portal_fixture.h"
#include "portal/completed_courses.h"
#include "portal/course_lists.h"
#include "portal/credit_record.h"
#include "portal/playback.h"

namespace velmora::test {
namespace {

// Checks the simulator through the client's own readers and, where those would hide a detail,
// through the raw page text. A test first sets the scenario if it needs other values, then calls
// start(), then logs in unless it wants to see what a visitor without a session gets. The requests
// go through the fixture's portal_.
class Sim : public PortalTest {};

TEST_F(Sim, StudentPagesNeedASession) {
    start();
    const std::string record = portal_->get_body(
        portal_->portal_address("/student/studying_record!myRecord.action?sly=shouye"));
    // Without a session the address answers with the login form: the credit label is missing and
    // the form's target is there.
    EXPECT_EQ(record.find("所获学时"), std::string::npos);
    EXPECT_NE(record.find("j_security_check"), std::string::npos);
    CourseList required;
    fetch_required_list(*portal_, required);
    // The list reader must find no courses in a login form, rather than fail or invent some.
    EXPECT_TRUE(required.empty());
}

TEST_F(Sim, ACoursePlayedToItsLengthIsCompletedAndCredited) {
    scenario.minutes_per_read = 10;
    start();
    ASSERT_TRUE(log_in());
    PlayState play;
    play_course(*portal_, "1001", play);  // 12 of 30 minutes counted
    VideoProgress progress;
    // Each read adds 10 minutes: 12 becomes 22, then 32, which is cut to the course's length of
    // 30. That makes the course complete.
    for (int i = 0; i < 2; ++i)
        read_progress(*portal_, play, progress);
    EXPECT_EQ(progress.minutes_done, "30");

    CourseList required;
    fetch_required_list(*portal_, required);
    // The finished course 1001 has left the required list, so 1002 is the one that remains.
    ASSERT_EQ(required.size(), 1u);
    EXPECT_EQ(required[0].user_course_id, "1002");
    CreditSummary credits;
    read_credit_record(*portal_, credits);
    EXPECT_EQ(credits.required_hours_done, "11.5");
    CompletedList completed;
    EXPECT_DOUBLE_EQ(read_todays_hours(
                         *portal_, completed,
                         civil_date_at(std::chrono::system_clock::now(), default_portal_utc_offset))
                         .hours,
                     1.0);
}

TEST_F(Sim, CountsMinutesPerSecondOfPlay) {
    // With growth per read switched off, the passing of time is the one thing that can move the
    // count.
    scenario.minutes_per_read = 0;
    scenario.minutes_per_second = 60;  // a minute a second
    start();
    ASSERT_TRUE(log_in());
    PlayState play;
    play_course(*portal_, "1002", play);
    // A little over one second is slept so that a full second has surely passed. The check is a
    // lower bound, because a slow machine may count more.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    VideoProgress progress;
    read_progress(*portal_, play, progress);
    EXPECT_GE(std::stoi(progress.minutes_done), 1);
}

TEST_F(Sim, BrowserPagesCarryTheirFields) {
    start();
    const std::string login_page =
        portal_->get_body(portal_->builtin_address("/student/student!index.action?sly=shouye"));
    EXPECT_NE(login_page.find("name=\"j_username\""), std::string::npos);
    ASSERT_TRUE(log_in());
    // The comment form is fetched after the login and the login page before it, since the session
    // decides which page is served.
    const std::string form =
        portal_->get_body(portal_->builtin_address("/student/course!goodthing.action"));
    EXPECT_NE(form.find("name=\"hswtitle\""), std::string::npos);
    EXPECT_NE(form.find("name=\"info_content\""), std::string::npos);
}

}  // namespace
}  // namespace velmora::test

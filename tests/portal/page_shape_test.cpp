// Every reader knows the least shape of its page: a 2xx reply without it (a maintenance
// notice, a changed layout) is not the page, decides nothing and changes nothing.

#include <functional>

#include "portal/completed_courses.h"
#include "portal/course_lists.h"
#include "portal/credit_record.h"
#include "portal/login.h"
#include "portal_fixture.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

using Failure = sim::PortalSim::Failure;

class PageShape : public PortalTest {};

struct Reader {
    const char* what;
    const char* path;
    // Reads into a record that holds something, and says whether it was left alone.
    std::function<ReadOutcome(PortalConnection&, bool& kept)> read;
};

class MaintenanceNotice : public PageShape, public ::testing::WithParamInterface<Reader> {};

TEST_P(MaintenanceNotice, IsNotThePageAndChangesNothing) {
    const Reader& r = GetParam();
    start();
    ASSERT_TRUE(log_in());
    sim_->fail_next(r.path, 1, Failure::maintenance);
    bool kept = false;
    EXPECT_EQ(r.read(*portal_, kept), ReadOutcome::not_the_page);
    EXPECT_TRUE(kept);
}

INSTANTIATE_TEST_SUITE_P(
    Readers, MaintenanceNotice,
    ::testing::Values(
        Reader{"required_list", "/student/course!list.action",
               [](PortalConnection& p, bool& kept) {
                   CourseList list{{"stale", "1", "30"}};
                   const ReadOutcome outcome = fetch_required_list(p, list);
                   kept = list == CourseList{{"stale", "1", "30"}};
                   return outcome;
               }},
        Reader{"not_studied_list", "/student/course!list.action",
               [](PortalConnection& p, bool& kept) {
                   kept = true;
                   return start_unstudied_required_courses(p);
               }},
        Reader{"credit_record", "/student/studying_record!myRecord.action",
               [](PortalConnection& p, bool& kept) {
                   CreditSummary credits{.required_hours_done = "7", .planned_hours = "50"};
                   const ReadOutcome outcome = read_credit_record(p, credits);
                   kept = credits.required_hours_done == "7" && credits.planned_hours == "50";
                   return outcome;
               }},
        Reader{"completed_courses", "/student/course!complete.action",
               [](PortalConnection& p, bool& kept) {
                   CompletedList completed{{{2026, 12, 13}, "2"}};
                   const TodaysHours hours = read_todays_hours(p, completed, {2026, 12, 13});
                   kept = completed.size() == 1;
                   return hours.outcome;
               }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(PageShape, AStudentPageOfAnotherShapeIsNotARefusedLogin) {
    start();
    ASSERT_TRUE(log_in());
    sim_->fail_next("/student/student!studentInfo.action", 1, Failure::maintenance);
    PortalSession session;
    EXPECT_EQ(check_login(*portal_, session), LoginCheck::not_the_page);
    // The login page is a refusal; a 500 says nothing.
    sim_->drop_sessions();
    EXPECT_EQ(check_login(*portal_, session), LoginCheck::not_logged_in);
    sim_->fail_next("/student/student!studentInfo.action", 1, Failure::server_error);
    EXPECT_EQ(check_login(*portal_, session), LoginCheck::failed);
}

TEST_F(PageShape, AListWhoseCoursesAllLackALengthIsNotThePage) {
    // A new progress bar without "/30分": each course would be dropped at its first tick.
    scenario.progress_bar_changed = true;
    start();
    ASSERT_TRUE(log_in());
    CourseList list{{"stale", "1", "30"}};
    EXPECT_EQ(fetch_required_list(*portal_, list), ReadOutcome::not_the_page);
    EXPECT_EQ(list.size(), 1u);
    // A table without rows is a real empty list.
    auto state = sim_->state();
    state.courses.clear();
    sim_->set_state(state);
    EXPECT_EQ(fetch_required_list(*portal_, list), ReadOutcome::answer);
    EXPECT_TRUE(list.empty());
}

TEST(PageExcerpt, TextWithoutTagsBlanksOrControlBytes) {
    EXPECT_EQ(page_excerpt("<html><body>\r\n<p>系统维护中，\x1b[31m请稍后</p></body>", 200),
              gbk_to_utf8("系统维护中， [31m请稍后"));
    EXPECT_EQ(page_excerpt("<p>一二三四</p>", 2), gbk_to_utf8("一二"));
    EXPECT_TRUE(has_table("<TABLE class=x></TABLE>"));
    EXPECT_FALSE(has_table("<tab>"));
}

}  // namespace
}  // namespace velmora::test

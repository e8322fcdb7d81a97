#include "portal/completed_courses.h"

#include "portal_fixture.h"
#include "support/fixture_page.h"

namespace velmora::test {
namespace {

class CompletedCourses : public PortalTest {};

TEST_F(CompletedCourses, AddsTheHoursCompletedToday) {
    scenario.completed = {{sim::today_date(), "今天一", "2"},
                          {"2020-01-01", "很久以前", "5"},
                          {sim::today_date(), "今天二", "1.5"}};
    start();
    ASSERT_TRUE(log_in());
    CompletedList completed;
    EXPECT_FLOAT_EQ(read_todays_hours(*portal_, completed), 3.5f);
    EXPECT_EQ(completed.size(), 3u);
    EXPECT_FLOAT_EQ(read_todays_hours(*portal_, completed), 3.5f);  // nothing counts twice
    EXPECT_EQ(completed.size(), 3u);

    auto r = requests_to("/student/course!complete.action");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].method, "POST");
    EXPECT_EQ(r[0].host, builtin_host());
    EXPECT_EQ(r[0].body, "sly=shouye&complete=&currentPage=1&pageSize=100");
}

TEST_F(CompletedCourses, FailedRequestGivesNothing) {
    start();
    sim_->stop();
    CompletedList completed{{"1213", "2"}};
    EXPECT_FLOAT_EQ(read_todays_hours(*portal_, completed), 0.f);
    EXPECT_TRUE(completed.empty());
}

TEST(CompletedPage, CellCountsDatesAndKeyCollisions) {
    const CompletedList list = parse_completed_courses(fixture_page("completed_cells.html"));
    EXPECT_EQ(list, (CompletedList{{"52", "2"},     // 2 May, seven cells
                                   {"", ""},        // six cells
                                   {"", ""},        // eight cells
                                   {"112", "1.5"},  // 12 January, blanks in the date
                                   {"112", "0.5"},  // 2 November shares the key
                                   {"00", "9"}}));  // no "&": no date
    EXPECT_FLOAT_EQ(hours_completed_on(list, {5, 2}), 2.f);
    EXPECT_FLOAT_EQ(hours_completed_on(list, {1, 12}), 2.f);
    EXPECT_FLOAT_EQ(hours_completed_on(list, {11, 2}), 2.f);
    EXPECT_FLOAT_EQ(hours_completed_on(list, {12, 13}), 0.f);
}

}  // namespace
}  // namespace velmora::test

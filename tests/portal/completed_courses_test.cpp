/*
 * Reads the list of completed courses and sums the hours that fall on one portal day. The fixture
 * tests carry one CompletedList through successive reads of the simulator, so that both its
 * replacement by a good answer and its survival of a bad one can be seen. The plain tests parse a
 * saved page, sum it day by day, and turn fixed instants into dates at a given offset.
 */
#include "portal/completed_courses.h"

#include "portal_fixture.h"
#include "support/fixture_page.h"

namespace velmora::test {
namespace {

using namespace std::chrono;

// Shifts the present instant by the portal's offset before taking the date, so the tests ask for
// the portal's day whatever zone the machine is in.
CivilDate portal_today() {
    return civil_date_at(system_clock::now(), default_portal_utc_offset);
}

class CompletedCourses : public PortalTest {};

TEST_F(CompletedCourses, AddsTheHoursCompletedTodayNotOnThisDayOfAnEarlierYear) {
    const std::string today = sim::today_date();
    // Keeps the month and day and lowers the year by one: 2026-12-13 becomes 2025-12-13. A match
    // on month and day alone would add this row's 4 hours.
    const std::string last_year =
        std::to_string(std::stoi(today.substr(0, 4)) - 1) + today.substr(4);
    scenario.completed = {{today, "今天一", "2"},
                          {"2020-01-01", "很久以前", "5"},
                          {last_year, "去年今天", "4"},
                          {today, "今天二", "1.5"}};
    start();
    ASSERT_TRUE(log_in());
    CompletedList completed;
    TodaysHours read = read_todays_hours(*portal_, completed, portal_today());
    EXPECT_EQ(read.outcome, ReadOutcome::answer);
    // 2 + 1.5 from today's two rows. The other two rows enter the list but not the sum.
    EXPECT_DOUBLE_EQ(read.hours, 3.5);
    EXPECT_EQ(completed.size(), 4u);
    read = read_todays_hours(*portal_, completed, portal_today());
    EXPECT_DOUBLE_EQ(read.hours, 3.5);  // nothing counts twice
    EXPECT_EQ(completed.size(), 4u);

    auto r = requests_to("/student/course!complete.action");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].method, "POST");
    EXPECT_EQ(r[0].host, builtin_host());
    EXPECT_EQ(r[0].body, "sly=shouye&complete=&currentPage=1&pageSize=100");
}

TEST_F(CompletedCourses, AFailedReadOrALostSessionIsNotZeroHours) {
    scenario.completed = {{sim::today_date(), "今天", "2"}};
    start();
    CompletedList completed{{{2026, 12, 13}, "2"}};
    // Not logged in: the portal answers its login page.
    EXPECT_EQ(read_todays_hours(*portal_, completed, portal_today()).outcome,
              ReadOutcome::logged_out);
    // Now no reply comes at all, which must be told apart from the login page answered above.
    sim_->stop();
    EXPECT_EQ(read_todays_hours(*portal_, completed, portal_today()).outcome,
              ReadOutcome::unreachable);
    EXPECT_EQ(completed.size(), 1u) << "the last answer's list is kept";
}

TEST(CompletedPage, CellCountsAndWholeDates) {
    const CompletedList list = parse_completed_courses(fixture_page("completed_cells.html"));
    EXPECT_EQ(list, (CompletedList{{{2026, 5, 2}, "2", "七格"},  // seven cells, and the title
                                   {{}, "", "六格"},  // six cells: the title still
                                   {{}, "", "八格"},  // eight cells
                                   {{2025, 1, 12}, "1.5", "一月十二日"},  // blanks in the date
                                   {{2024, 11, 2}, "0.5", "十一月二日"},
                                   {{}, "9", "无日期"}}));  // no "&": no date
    struct Day {
        CivilDate day;
        double hours;
    };
    // 12 January and 2 November (both "112" as month and day run together) are other days.
    const Day days[] = {{{2026, 5, 2}, 2}, {{2025, 1, 12}, 1.5}, {{2024, 11, 2}, 0.5},
                        {{2025, 5, 2}, 0}, {{2026, 1, 12}, 0},   {{2026, 12, 13}, 0},
                        {{0, 0, 0}, 0}};
    // The last day is all zeros: the undated row's 9 hours must not be handed out for it.
    for (const auto& d : days) {
        EXPECT_DOUBLE_EQ(hours_completed_on(list, d.day), d.hours)
            << d.day.year << "-" << d.day.month << "-" << d.day.day;
    }
}

TEST(PortalDay, IsChinaStandardTimeWhateverTheMachinesZone) {
    // 2026-12-13 17:30 UTC is already 14 December in Beijing; 15:59 UTC is still the 13th.
    const auto evening = sys_days{year{2026} / 12 / 13} + hours{17} + minutes{30};
    EXPECT_EQ(civil_date_at(evening, default_portal_utc_offset), (CivilDate{2026, 12, 14}));
    EXPECT_EQ(civil_date_at(evening, minutes{0}), (CivilDate{2026, 12, 13}));
    const auto afternoon = sys_days{year{2026} / 12 / 13} + hours{15} + minutes{59};
    EXPECT_EQ(civil_date_at(afternoon, default_portal_utc_offset), (CivilDate{2026, 12, 13}));
    // 16:00 UTC plus eight hours is exactly midnight, which belongs to the new day; here the month
    // and the year carry too.
    const auto new_year = sys_days{year{2026} / 12 / 31} + hours{16};
    EXPECT_EQ(civil_date_at(new_year, default_portal_utc_offset), (CivilDate{2027, 1, 1}));
}

}  // namespace
}  // namespace velmora::test

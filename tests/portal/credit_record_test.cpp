/*
 * Reads the study record, which is put together from two pages: the credit figures from one and
 * the approved reflections, added up into a score, from the other. The fixture tests check the
 * merged CreditSummary, the two requests, and which fields survive a page of another shape, a lost
 * session or a stopped portal. The last test gives the score parser small hand-made tables.
 */
#include "portal/credit_record.h"

#include "portal_fixture.h"

namespace velmora::test {
namespace {

class CreditRecord : public PortalTest {};

TEST_F(CreditRecord, ReadsFiguresAndApprovedReflections) {
    // Approved rows with a number count: 2 + 1.5 = 3.5. The 5 is not approved, and the approved
    // "x" is no number and adds nothing.
    scenario.reflections = {
        {"a", true, "2"}, {"b", false, "5"}, {"c", true, "1.5"}, {"d", true, "x"}};
    start();
    ASSERT_TRUE(log_in());
    CreditSummary credits;
    read_credit_record(*portal_, credits);
    EXPECT_EQ(credits.student_name, "张三");
    EXPECT_EQ(credits.planned_credits, "20");
    EXPECT_EQ(credits.planned_hours, "50");
    EXPECT_EQ(credits.required_hours_done, "10.5");
    EXPECT_EQ(credits.elective_hours_done, "3");
    EXPECT_EQ(credits.reflection_score, "3.5");

    auto record = requests_to("/student/studying_record!myRecord.action");
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0].method, "GET");
    EXPECT_EQ(record[0].host, portal_host());
    EXPECT_EQ(record[0].target, "/student/studying_record!myRecord.action?sly=shouye");
    auto reflections = requests_to("/student/course!myImpression.action");
    ASSERT_EQ(reflections.size(), 1u);
    EXPECT_EQ(reflections[0].method, "POST");
    // The reflections are asked of the built-in host, though the figures came from the portal
    // host.
    EXPECT_EQ(reflections[0].host, builtin_host());
    EXPECT_EQ(reflections[0].body, "sly=shouye&currentPage=1&pageSize=100");
}

TEST_F(CreditRecord, ThreeHourCellsKeepTheDoneFigures) {
    scenario.hour_cells = 3;
    scenario.planned_hours = "60";
    start();
    ASSERT_TRUE(log_in());
    CreditSummary credits{.required_hours_done = "7", .elective_hours_done = "8"};
    // Without the hours done the page says nothing the stop rules could decide on: it is
    // not the study record as this program knows it, and changes nothing.
    EXPECT_EQ(read_credit_record(*portal_, credits), ReadOutcome::not_the_page);
    // The page's 60 is not taken over, although the planned figure itself was there.
    EXPECT_EQ(credits.planned_hours, "");
    EXPECT_EQ(credits.required_hours_done, "7");
    EXPECT_EQ(credits.elective_hours_done, "8");
    EXPECT_EQ(credits.reflection_score, "0");  // only the table head
}

TEST_F(CreditRecord, AFailedReadOrALostSessionKeepsTheRecord) {
    start();
    // Six fields hold a value, so one that a failed read cleared or overwrote would show.
    const CreditSummary before{"7", "8", "9", "50", "张三", "20"};
    CreditSummary credits = before;
    EXPECT_EQ(read_credit_record(*portal_, credits), ReadOutcome::logged_out);
    EXPECT_EQ(credits.required_hours_done, before.required_hours_done);
    EXPECT_EQ(credits.planned_hours, before.planned_hours);
    EXPECT_EQ(credits.reflection_score, before.reflection_score);
    sim_->stop();
    EXPECT_EQ(read_credit_record(*portal_, credits), ReadOutcome::unreachable);
    EXPECT_EQ(credits.required_hours_done, before.required_hours_done);
    EXPECT_EQ(credits.elective_hours_done, before.elective_hours_done);
    EXPECT_EQ(credits.reflection_score, before.reflection_score);
    EXPECT_EQ(credits.planned_hours, before.planned_hours);
    EXPECT_EQ(credits.student_name, before.student_name);
    EXPECT_EQ(credits.planned_credits, before.planned_credits);
}

TEST(ReflectionScore, SinglePrecisionSumAndCellCount) {
    // The first row is passed over as the table's head, so rows that are meant to count need one
    // before them.
    const std::string head = "<tr><th>h</th></tr>";
    // Five cells, with the status in the fourth and the score in the fifth.
    auto row = [](const char* status, const char* score) {
        return std::string("<tr><td>t</td><td>c</td><td>d</td><td>") + status + "</td><td>" +
               score + "</td></tr>";
    };
    // In double precision 0.1 + 0.2 is 0.30000000000000004, whose extra digits could reach the
    // text; the single-precision sum prints as 0.3.
    EXPECT_EQ(reflection_score_from(head + row("审核通过", "0.1") + row("审核通过", "0.2")), "0.3");
    // An approved row with six cells adds nothing; a head row that says approved is skipped.
    EXPECT_EQ(reflection_score_from(
                  row("审核通过", "4") +
                  "<tr><td>1</td><td>2</td><td>3</td><td>审核通过</td><td>5</td><td>6</td></tr>"),
              "0");
    // No rows at all still give the figure "0", not an empty text.
    EXPECT_EQ(reflection_score_from(""), "0");
}

}  // namespace
}  // namespace velmora::test

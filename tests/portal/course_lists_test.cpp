/*
 * Covers the required and elective course lists, the starting of courses not yet studied, and the
 * drawing of electives. The fixture tests drive these against the simulator and then look at its
 * request log, since the form fields and the order of requests matter as much as the parsed
 * result. A list passed in is replaced by a real answer, even an empty one, and kept when the read
 * fails. The plain tests give saved pages to the parsers to fix what happens to incomplete rows.
 */
#include "portal/course_lists.h"

#include <set>

#include "portal_fixture.h"
#include "support/fixture_page.h"

namespace velmora::test {
namespace {

class CourseLists : public PortalTest {};

TEST_F(CourseLists, RequiredAndElectiveListsFromTheirRequests) {
    start();
    ASSERT_TRUE(log_in());
    // The stale row must be gone afterwards: a good read replaces the list and does not append to
    // it.
    CourseList required{{"stale", "0", "0"}};
    fetch_required_list(*portal_, required);
    EXPECT_EQ(required, (CourseList{{"习近平新时代中国特色社会主义思想概论", "1001", "30"},
                                    {"基层治理（上）", "1002", "45"}}));
    CourseList elective;
    fetch_elective_list(*portal_, elective);
    EXPECT_EQ(elective, (CourseList{{"书法欣赏", "2001", "20"}}));

    auto lists = requests_to("/student/course!list.action");
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[0].method, "POST");
    EXPECT_EQ(lists[0].host, portal_host());
    // The two requests differ in course_type alone: 0 asks for the required courses, 1 for the
    // electives.
    EXPECT_EQ(lists[0].body, "course.course_type=0&init=yes&currentPage=1&pageSize=100");
    EXPECT_EQ(lists[1].body, "course.course_type=1&init=yes&currentPage=1&pageSize=100");
}

TEST_F(CourseLists, AFailedReadIsNotAnEmptyList) {
    start();
    const CourseList before{{"stale", "0", "0"}};
    // A filled list makes the two failures visible: neither the login page nor a missing reply may
    // empty it.
    CourseList required = before;
    EXPECT_EQ(fetch_required_list(*portal_, required), ReadOutcome::logged_out);
    EXPECT_EQ(required, before);
    sim_->stop();
    EXPECT_EQ(fetch_required_list(*portal_, required), ReadOutcome::unreachable);
    EXPECT_EQ(required, before);
}

TEST_F(CourseLists, AListPageWithoutRowsIsARealNothing) {
    scenario.courses.clear();
    start();
    ASSERT_TRUE(log_in());
    // The counterpart of the failed reads: here the portal did answer, so the stale row has to go.
    CourseList required{{"stale", "0", "0"}};
    EXPECT_EQ(fetch_required_list(*portal_, required), ReadOutcome::answer);
    EXPECT_TRUE(required.empty());
}

TEST_F(CourseLists, StartsEveryUnstudiedRequiredCourse) {
    scenario.courses.push_back({.user_course_id = "1003",
                                .course_id = "303",
                                .assign_id = "9",
                                .title = "未开始一",
                                .started = false});
    scenario.courses.push_back({.user_course_id = "1004",
                                .course_id = "304",
                                .assign_id = "9",
                                .title = "未开始二",
                                .started = false});
    start();
    ASSERT_TRUE(log_in());
    // Asks for the list with noStudy=1, then posts one start for each of the two courses added
    // above, in their order.
    start_unstudied_required_courses(*portal_);

    auto list = requests_to("/student/course!list.action");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].body, "noStudy=1&course.course_type=0&init=yes&currentPage=1&pageSize=100");
    auto starts = requests_to("/student/course!checkStudy.action");
    ASSERT_EQ(starts.size(), 2u);
    // The start names the course by its course_id, 303, and not by the user_course_id, 1003, that
    // the study list shows.
    EXPECT_EQ(starts[0].body, "courseId=303&assignId=9");
    EXPECT_EQ(starts[1].body, "courseId=304&assignId=9");

    CourseList required;
    fetch_required_list(*portal_, required);
    // The two courses that were there before and the two just started.
    EXPECT_EQ(required.size(), 4u);
}

TEST_F(CourseLists, ChoosesFortyFiveElectivesThatThePortalEnrols) {
    // Fills the catalogue with every id from 42 to 1000, the same range the draws are held to
    // below, so that any draw within it finds a course to enrol in.
    for (int id = 42; id <= 1000; ++id) {
        scenario.elective_catalog.push_back({id, "选修课" + std::to_string(id), 20, 1});
    }
    start();
    ASSERT_TRUE(log_in());
    choose_elective_courses(*portal_, 12345);

    auto probes = requests_to("/portal/user!checkIsLogin.action");
    auto enrolments = requests_to("/student/course!selectCourse.action");
    ASSERT_EQ(probes.size(), 45u);
    ASSERT_EQ(enrolments.size(), 45u);
    // A set, because draws may repeat: 45 requests can carry fewer different ids, and the list
    // grows by the different ones.
    std::set<std::string> drawn;
    for (const auto& e : enrolments) {
        EXPECT_EQ(e.method, "POST");
        EXPECT_EQ(e.body, "");
        const std::string prefix = "/student/course!selectCourse.action?course.id=";
        ASSERT_TRUE(e.target.starts_with(prefix)) << e.target;
        const int id = std::stoi(e.target.substr(prefix.size()));
        EXPECT_GE(id, 42);
        EXPECT_LE(id, 1000);
        drawn.insert(std::to_string(id));
    }
    // Requests alternate: a probe before each enrolment.
    auto all = requests();
    // The login's requests stand first in the log, so an enrolment is not at index 0 and all[i -
    // 1] exists.
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i].path() == "/student/course!selectCourse.action") {
            EXPECT_EQ(all[i - 1].path(), "/portal/user!checkIsLogin.action");
        }
    }
    CourseList elective;
    fetch_elective_list(*portal_, elective);
    EXPECT_EQ(elective.size(), 1 + drawn.size());  // the enrolled one, and each distinct draw
}

TEST_F(CourseLists, ElectiveChoiceFailsOnlyWhenNoEnrolmentArrives) {
    start();
    ASSERT_TRUE(log_in());
    // Three enrolments fail while others still arrive, and the outcome stays an answer. It becomes
    // unreachable once the simulator is stopped and none can arrive.
    sim_->fail_next("/student/course!selectCourse.action", 3);
    EXPECT_EQ(choose_elective_courses(*portal_, 1), ReadOutcome::answer);
    sim_->stop();
    EXPECT_EQ(choose_elective_courses(*portal_, 1), ReadOutcome::unreachable);
}

TEST(CourseListPage, EdgeRows) {
    // A missing piece leaves its own field empty and does not drop the row: without a play call
    // the id is empty, without a progress bar or its slash the length is.
    const CourseList list =
        parse_course_list(fixture_page("course_list_edge.html"), CourseKind::required);
    EXPECT_EQ(list, (CourseList{{"完整课程", "1001", "30"},
                                {"无播放调用", "", "20"},
                                {"无进度条", "1003", ""},
                                {"无斜线", "1004", ""},
                                // A title cell without a play image takes the next row's.
                                {"没有播放图片", "1006", "9"}}));
    EXPECT_TRUE(
        parse_course_list(fixture_page("no_play_image.html"), CourseKind::required).empty());
}

TEST(CourseListPage, StartLinksLoseTheirBlanksButKeepQuotes) {
    using Links = std::vector<std::pair<std::string, std::string>>;
    // Quotes count as part of the id, so the third pair keeps them on both values.
    EXPECT_EQ(parse_start_links(fixture_page("start_links.html")),
              (Links{{"301", "7"}, {"302", "8"}, {"'303'", "'9'"}}));
}

}  // namespace
}  // namespace velmora::test

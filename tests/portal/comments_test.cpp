/*
 * Gathers reflections from a course's comment page on the simulated portal, then checks the texts
 * kept, the title and count reported beside them, and the exact request sent.
 */
#include "portal/comments.h"

#include "portal_fixture.h"

namespace velmora::test {
namespace {

class Comments : public PortalTest {};

TEST_F(Comments, PoolFromTheCoursesCommentPage) {
    // The second comment has blanks at its ends and a tab inside: gathering trims the ends, while
    // the inner tab stays until cleaned_reflection takes it out.
    scenario.comment_pages[120] = {"党史学习", {"学习了，受益匪浅。", "  联系实际，\t深入思考 "}};
    start();
    ReflectionSource source;
    const ReflectionPool pool = gather_reflection_pool(*portal_, 120, source);
    EXPECT_EQ(pool, (ReflectionPool{"学习了，受益匪浅。", "联系实际，\t深入思考"}));
    EXPECT_EQ(source.course_title, "党史学习");
    EXPECT_EQ(source.comment_count, "2");
    EXPECT_EQ(cleaned_reflection(pool[1]), "联系实际，深入思考");
    EXPECT_EQ(cleaned_reflection("a　b c"), "abc");

    auto r = requests_to("/student/course_comment!list.action");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].method, "GET");
    EXPECT_EQ(r[0].host, portal_host());
    EXPECT_EQ(r[0].target,
              "/student/course_comment!list.action?sly=shouye&courseComment.course_id=120");
    // The address had no scheme: the Referer repeats it as given.
    auto referer = std::find_if(r[0].headers.begin(), r[0].headers.end(),
                                [](const auto& h) { return h.first == "Referer"; });
    ASSERT_NE(referer, r[0].headers.end());
    EXPECT_EQ(referer->second, portal_host() + r[0].target);
}

TEST_F(Comments, CourseWithoutCommentPageGivesAnEmptyPool) {
    start();
    // Old values go in so that the empty strings below show the record was cleared, not merely
    // left as it was.
    ReflectionSource source{"old", "9"};
    EXPECT_TRUE(gather_reflection_pool(*portal_, 999, source).empty());
    EXPECT_EQ(source.course_title, "");
    EXPECT_EQ(source.comment_count, "");
}

}  // namespace
}  // namespace velmora::test

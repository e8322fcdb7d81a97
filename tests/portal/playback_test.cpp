/*
 * Opens a course through the same chain of requests a browser would make, then reads the minutes
 * studied. play_course() leaves the addresses it used in PlayState, and read_progress() posts to
 * the play address kept there, so a course has to be opened before its progress is read. The last
 * test checks how the minutes are cut out of the progress bar's title.
 */
#include "portal/playback.h"

#include "portal_fixture.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

class Playback : public PortalTest {};

TEST_F(Playback, OrdinaryCourseOpensAsABrowserWouldAndProgressIsPostedToTheSameAddress) {
    start();
    ASSERT_TRUE(log_in());
    // Drops the login's requests, so that the indices below count from the first request of
    // play_course().
    sim_->clear_requests();
    PlayState play;
    play_course(*portal_, "1001", play);

    auto r = requests();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].method + " " + r[0].target, "POST /portal/user!checkIsLogin.action");
    EXPECT_EQ(r[1].method + " " + r[1].target,
              "POST /student/course!ajaxVideoList.action?userCourse.id=1001");
    const std::string prefix =
        "/student/course!playNew.action?userCourse.id=1001&index=0&random=0.";
    EXPECT_EQ(r[2].method, "GET");
    ASSERT_TRUE(r[2].target.starts_with(prefix)) << r[2].target;
    // The prefix ends in "0.", which the - 2 takes off again; the 17 is the whole random number,
    // "0." and fifteen digits.
    EXPECT_EQ(r[2].target.size(), prefix.size() - 2 + 17);
    EXPECT_EQ(r[3].method + " " + r[3].target, "GET /portal/study!start.action?id=1001");
    for (const auto& request : r) {
        EXPECT_EQ(request.host, portal_host());
    }
    EXPECT_EQ(play.play_address, "http://" + portal_host() + r[2].target);
    EXPECT_EQ(play.start_address, "http://" + portal_host() + "/portal/study!start.action?id=1001");

    VideoProgress progress;
    read_progress(*portal_, play, progress);
    read_progress(*portal_, play, progress);
    EXPECT_EQ(progress.minutes_done, "14");  // 12 counted before, one more per read
    auto reads = requests();
    EXPECT_EQ(reads.back().method, "POST");
    // Progress goes to the very address that opened the video, random number included; no new
    // number is drawn.
    EXPECT_EQ(reads.back().target, r[2].target);
    EXPECT_EQ(reads.back().body, "");
}

TEST_F(Playback, ScormCourseOpensItsFirstItem) {
    start();
    ASSERT_TRUE(log_in());
    sim_->clear_requests();
    PlayState play;
    play_course(*portal_, "2001", play);
    auto r = requests();
    // One more than an ordinary course needs: the item list comes first, and the item is then
    // opened by its id, 88123.
    ASSERT_EQ(r.size(), 5u);
    EXPECT_TRUE(
        r[2].target.starts_with("/student/course!scormList.action?userCourse.id=2001&random=0."));
    EXPECT_EQ(r[3].method + " " + r[3].target,
              "GET /student/course!playScorm.action?userCourse.id=2001&courseItem.id=88123");
    EXPECT_EQ(r[4].target, "/portal/study!start.action?id=2001");
    VideoProgress progress;
    read_progress(*portal_, play, progress);
    EXPECT_EQ(progress.minutes_done, "1");
}

TEST_F(Playback, FailedProgressReadIsEmpty) {
    start();
    ASSERT_TRUE(log_in());
    PlayState play;
    play_course(*portal_, "1001", play);
    sim_->stop();
    // Unlike the study record, a failed read does not keep the old figure: the 5 must not pass for
    // a fresh count.
    VideoProgress progress{"5", "30"};
    read_progress(*portal_, play, progress);
    EXPECT_EQ(progress.minutes_done, "");
}

TEST(ProgressPage, TitleIsDecodedBeforeItIsRead) {
    const std::string escaped = url_encode("12分/30分钟", true, true);
    // The count runs up to the first minutes word. In "12分/30分钟" that stands right after 12; in
    // "12/30分钟" it comes only after 30.
    EXPECT_EQ(minutes_done_from("<div class=\"jindu\" title=\"" + escaped + "\"></div>"), "12");
    // Without the minutes word after the count, the slash and length come along.
    EXPECT_EQ(minutes_done_from("<div class=\"jindu\" title=\"12/30" +
                                url_encode("分钟", true, true) + "\">"),
              "12/30");
    EXPECT_EQ(minutes_done_from("<div class=\"bar\"></div>"), "");
    // A page that was not escaped: its GBK text does not survive decoding, so it is read
    // as it came.
    EXPECT_EQ(minutes_done_from("<div class=\"jindu\" title=\"12分/30分钟\"></div>"), "12");
}

}  // namespace
}  // namespace velmora::test

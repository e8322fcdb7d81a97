#include "portal/playback.h"

#include "web/login_cipher.h"
#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora {

CourseOpening play_course(const PortalConnection& portal, const std::string& id, PlayState& play) {
    std::string ignored;
    const ReadOutcome login_probe =
        portal.post_outcome(portal.portal_address("/portal/user!checkIsLogin.action"), ignored);
    bool reached = login_probe != ReadOutcome::unreachable;
    const bool portal_answered = login_probe == ReadOutcome::answer;
    std::string probe;
    // The probe's answer chooses the player: an error page is no answer.
    const ReadOutcome probed = portal.post_outcome(
        portal.portal_address("/student/course!ajaxVideoList.action?userCourse.id=" + id), probe);
    if (probed != ReadOutcome::answer || !reached) {
        // The course is not started at the portal: nothing is played that would not count.
        return {reached ? probed : ReadOutcome::unreachable, portal_answered};
    }
    if (probe == "-1") {
        // A course made of SCORM items plays its first item.
        std::string items;
        reached = portal.get_reaches(
                      portal.portal_address("/student/course!scormList.action?userCourse.id=" + id +
                                            "&random=" + make_random_token()),
                      &items) &&
                  reached;
        const std::string item_id = text_between(items, "onclick=\"play(", ");\"/>");
        play.play_address = portal.portal_address(
            "/student/course!playScorm.action?userCourse.id=" + id + "&courseItem.id=" + item_id);
    } else {
        play.play_address =
            portal.portal_address("/student/course!playNew.action?userCourse.id=" + id +
                                  "&index=0&random=" + make_random_token());
    }
    play.start_address = portal.portal_address("/portal/study!start.action?id=" + id);
    reached = portal.get_reaches(play.play_address) && reached;
    reached = portal.get_reaches(play.start_address) && reached;
    return {reached ? ReadOutcome::answer : ReadOutcome::unreachable, portal_answered};
}

namespace {

const char* const progress_start = "<div class=\"jindu\" title=";
const char* const progress_end = "钟\">";

bool holds_progress_title(std::string_view page) {
    const size_t start = page.find(progress_start);
    return start != std::string_view::npos &&
           page.find(progress_end, start) != std::string_view::npos;
}

std::string minutes_in(std::string_view page) {
    const std::string progress_title = text_between(page, progress_start, progress_end);
    return text_between(progress_title, "\"", "分");
}

}  // namespace

std::string minutes_done_from(std::string_view page) {
    const std::string decoded = url_decode(page, true);
    if (holds_progress_title(decoded)) {
        return minutes_in(decoded);
    }
    // A GBK page that was not percent-escaped does not survive the UTF-8 step of decoding.
    return minutes_in(page);
}

ReadOutcome read_progress(const PortalConnection& portal, const PlayState& play,
                          VideoProgress& progress) {
    const PortalReply reply = portal.read_posted_page(play.play_address);
    progress.minutes_done = reply.is_answer() ? minutes_done_from(reply.body) : std::string{};
    if (reply.is_answer() && !holds_progress_title(reply.body) &&
        !holds_progress_title(url_decode(reply.body, true))) {
        // Without its progress bar the page says nothing of the minutes: not "none counted".
        return not_the_page(reply.body, play.play_address);
    }
    return reply.outcome;
}

}  // namespace velmora

#include "portal/playback.h"

#include "web/login_cipher.h"
#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora {

void play_course(const PortalConnection& portal, const std::string& id, PlayState& play) {
    portal.post(portal.portal_address("/portal/user!checkIsLogin.action"));
    const std::string probe = portal.post(
        portal.portal_address("/student/course!ajaxVideoList.action?userCourse.id=" + id));
    if (probe == "-1") {
        // A course made of SCORM items plays its first item.
        const std::string items = portal.get(
            portal.portal_address("/student/course!scormList.action?userCourse.id=" + id +
                                  "&random=" + make_random_token()));
        const std::string item_id = text_between(items, "onclick=\"play(", ");\"/>");
        play.play_address = portal.portal_address(
            "/student/course!playScorm.action?userCourse.id=" + id + "&courseItem.id=" + item_id);
    } else {
        play.play_address =
            portal.portal_address("/student/course!playNew.action?userCourse.id=" + id +
                                  "&index=0&random=" + make_random_token());
    }
    play.start_address = portal.portal_address("/portal/study!start.action?id=" + id);
    portal.get(play.play_address);
    portal.get(play.start_address);
}

std::string minutes_done_from(std::string_view page) {
    const std::string decoded = url_decode(page, true);
    const std::string progress_title =
        text_between(decoded, "<div class=\"jindu\" title=", "钟\">");
    return text_between(progress_title, "\"", "分");
}

void read_progress(const PortalConnection& portal, const PlayState& play, VideoProgress& progress) {
    progress.minutes_done = minutes_done_from(portal.post(play.play_address));
}

}  // namespace velmora

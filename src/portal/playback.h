#pragma once
// Standing in for the student's browser while a course plays: the pages a browser opens to
// start the video, then the play page asked again for the minutes the portal has counted.

#include <string_view>

#include "portal/portal_connection.h"
#include "portal/records.h"

namespace velmora {

// Sends the opening requests for one course (its user_course_id) and sets the addresses.
// Their pages are not read. An answer only when every request reached the portal and the
// video-list probe answered with a 2xx status (a failed probe would send a SCORM course to
// the ordinary player, which never counts it: the course is then not started at all);
// unreachable when one got no reply at all.
struct CourseOpening {
    ReadOutcome outcome = ReadOutcome::unreachable;
    // The portal answered the login probe that comes first: a failure after it is the
    // course's own, not an outage.
    bool portal_answered = false;
};
CourseOpening play_course(const PortalConnection& portal, const std::string& user_course_id,
                          PlayState& play);

// Asks the play page again and sets minutes_done ("" when the page shows no progress bar, which
// is not the page, or the read got no answer).
ReadOutcome read_progress(const PortalConnection& portal, const PlayState& play,
                          VideoProgress& progress);

// The pure part, for tests: minutes_done from a progress page as it arrived (decoded first;
// a page that was not percent-escaped is read as it came).
std::string minutes_done_from(std::string_view page);

}  // namespace velmora

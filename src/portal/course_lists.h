#pragma once
// The unfinished required and elective courses, and the two actions that add courses to a
// list that runs short.

#include <string_view>

#include "portal/portal_connection.h"
#include "portal/records.h"

namespace velmora {

// Rebuilds the list from the first page of at most 100 courses. A list page whose table has
// no rows is an empty list; a page without a table, or whose courses all lack a readable
// length, is not the page. A read that is not an answer leaves the list as it was.
ReadOutcome fetch_required_list(const PortalConnection& portal, CourseList& list);
ReadOutcome fetch_elective_list(const PortalConnection& portal, CourseList& list);

// Sends one start request for every required course not yet started. Not an answer when the
// "not studied" list got none, or a start request failed: the list fetched next would then
// say nothing about what is left.
ReadOutcome start_unstudied_required_courses(const PortalConnection& portal);

// Sends 45 enrolment requests for course ids drawn from 42..1000 with this seed. Their
// replies are not read; failed only when none of the enrolments reached the portal.
ReadOutcome choose_elective_courses(const PortalConnection& portal, unsigned seed);

// The pure parts, for tests.
CourseList parse_course_list(std::string_view page, CourseKind kind);
// The (course id, assign id) pairs of the start links of a "not studied" list page.
std::vector<std::pair<std::string, std::string>> parse_start_links(std::string_view page);

}  // namespace velmora

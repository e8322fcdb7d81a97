#pragma once
// The reflection pool: the published comments of a course, from its comment page.

#include <string>
#include <string_view>
#include <vector>

#include "portal/portal_connection.h"
#include "portal/records.h"

namespace velmora {

using ReflectionPool = std::vector<std::string>;

// Reads the comment page of this course id (the caller draws it from 50..1200) and returns
// its comments, trimmed, in page order; sets the source's title and comment count.
ReflectionPool gather_reflection_pool(const PortalConnection& portal, int course_id,
                                      ReflectionSource& source);

// The pure part, for tests.
ReflectionPool parse_comment_page(std::string_view page, ReflectionSource& source);

// A pool item as it goes into the form: every space (also full-width) and tab removed.
std::string cleaned_reflection(std::string_view item);

}  // namespace velmora

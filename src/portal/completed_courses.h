#pragma once
// Today's hours: the completed-courses page, and the hours of the rows completed on the
// portal's today.

#include <chrono>
#include <string_view>

#include "portal/portal_connection.h"
#include "portal/records.h"

namespace velmora {

// The portal keeps China Standard Time: its day begins at 16:00 UTC.
inline constexpr std::chrono::minutes default_portal_utc_offset{8 * 60};

// The calendar day at `now` on a clock `utc_offset` ahead of UTC.
CivilDate civil_date_at(std::chrono::system_clock::time_point now, std::chrono::minutes utc_offset);

struct TodaysHours {
    ReadOutcome outcome = ReadOutcome::unreachable;
    double hours = 0;  // meaningful only for an answer
};

// Rebuilds the completed list and adds up the hours completed on `today`.
TodaysHours read_todays_hours(const PortalConnection& portal, CompletedList& completed,
                              CivilDate today);

// The pure parts, for tests.
CompletedList parse_completed_courses(std::string_view page);
double hours_completed_on(const CompletedList& completed, CivilDate day);

}  // namespace velmora

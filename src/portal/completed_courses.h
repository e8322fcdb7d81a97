#pragma once
// Today's hours: the completed-courses page, and the hours of the rows completed on
// today's month and day.

#include <string_view>

#include "portal/portal_connection.h"
#include "portal/records.h"

namespace velmora {

struct MonthDay {
    int month = 0;  // 1..12
    int day = 0;    // 1..31
};

// Today's month and day from the computer's clock.
MonthDay today_on_this_computer();

// Rebuilds the completed list and returns the hours completed today (single precision).
float read_todays_hours(const PortalConnection& portal, CompletedList& completed,
                        MonthDay today = today_on_this_computer());

// The pure parts, for tests.
CompletedList parse_completed_courses(std::string_view page);
float hours_completed_on(const CompletedList& completed, MonthDay day);

}  // namespace velmora

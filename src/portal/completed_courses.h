#pragma once
// Today's hours: the completed-courses page, and the hours of the rows completed on the
// portal's today.

#include <chrono>
#include <functional>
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

// The rows every read asks a page of the completed list for; a portal may serve fewer.
inline constexpr size_t completed_page_size = 100;
// The most pages a walk of the list reads: 5,000 courses even at 10 rows a page.
inline constexpr int completed_max_pages = 500;

// Reads one page (from 1) of the completed list into `page_rows`; the list's other pages are
// asked for by the audit of earlier days, the first alone gives today's hours.
ReadOutcome read_completed_page(const PortalConnection& portal, int page_number,
                                CompletedList& page_rows);

// The completed list page by page to its real end: an empty page, or the page before shown
// again (past its last page a portal shows that one again). A short page is no end: a portal
// may serve fewer rows than asked. `visit` gets each page's rows and says whether to go on.
struct CompletedWalk {
    ReadOutcome outcome = ReadOutcome::answer;  // of the last page read
    size_t rows = 0;                            // rows of the pages visited
    // The end was seen. A full first page shown again may be a portal that ignores the page
    // asked for: what lies beyond it is unknown.
    bool ended = false;
};
CompletedWalk walk_completed_list(const std::function<ReadOutcome(int, CompletedList&)>& read_page,
                                  int max_pages,
                                  const std::function<bool(const CompletedList&)>& visit);

// The pure parts, for tests.
CompletedList parse_completed_courses(std::string_view page);
double hours_completed_on(const CompletedList& completed, CivilDate day);

// A title as two pages can be compared by: no blanks of any kind (spaces, tabs, line breaks,
// the full-width space, &nbsp;), the other entities decoded. `shortened`: the text ended in
// an ellipsis, so it is only the title's beginning.
struct ComparableTitle {
    std::string text;
    bool shortened = false;
};
ComparableTitle comparable_title(std::string_view title);
// The same course by its titles on two pages; a shortened one matches a title it begins.
bool same_title(std::string_view a, std::string_view b);

}  // namespace velmora

#pragma once
// The student's standing: hours done, planned totals and name from the study-record page,
// and the score of approved reflections from the reflection list.

#include <string_view>

#include "portal/portal_connection.h"
#include "portal/records.h"

namespace velmora {

// Fills the hours, planned totals and name, then runs read_reflection_score. An answer is a
// study-record page whose hours row has the cells the hours done are read from; any other
// read (a page without them is not the page) leaves the record as it was.
ReadOutcome read_credit_record(const PortalConnection& portal, CreditSummary& credits);
// A reflection list that is not an answer leaves the score as it was.
ReadOutcome read_reflection_score(const PortalConnection& portal, CreditSummary& credits);

// The pure parts, for tests. False when the hours row lacks the hours-done cells (the
// record then keeps its earlier hours).
bool parse_study_record(std::string_view page, CreditSummary& credits);
std::string reflection_score_from(std::string_view page);

}  // namespace velmora

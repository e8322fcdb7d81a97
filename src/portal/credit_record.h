#pragma once
// The student's standing: hours done, planned totals and name from the study-record page,
// and the score of approved reflections from the reflection list.

#include <string_view>

#include "portal/portal_connection.h"
#include "portal/records.h"

namespace velmora {

// Fills the hours, planned totals and name, then runs read_reflection_score.
void read_credit_record(const PortalConnection& portal, CreditSummary& credits);
void read_reflection_score(const PortalConnection& portal, CreditSummary& credits);

// The pure parts, for tests.
void parse_study_record(std::string_view page, CreditSummary& credits);
std::string reflection_score_from(std::string_view page);

}  // namespace velmora

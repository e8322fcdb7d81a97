#pragma once
// The study record as the user reads it: the words for how a course ended, and the record
// printed as a table, CSV or JSON lines (velmora --history). UTF-8.

#include <string>
#include <vector>

#include "ledger/study_ledger.h"

namespace velmora {

// The words for an end such as "portal_count" (the portal counted it full), and so on.
std::string session_end_words(const std::string& name);
// What became of a session, in the record's words: its end, or the next day's verdict
// (revoked, or never counted); a course the clock alone ended is unconfirmed until then.
std::string session_words(const LedgerSession& session);

enum class HistoryFormat { table, csv, json };

// The days, then the courses, in the format; `portal_offset` shows session times on the
// portal's clock.
std::string history_text(const std::vector<LedgerDay>& days,
                         const std::vector<LedgerSession>& sessions, HistoryFormat format,
                         std::chrono::minutes portal_offset);

}  // namespace velmora

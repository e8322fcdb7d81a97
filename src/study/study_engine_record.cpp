// The study record of the engine's sessions, and the next day's audit told as notices.

#include "study/study_engine.h"

#include "base/account_key.h"
#include "base/log.h"
#include "base/numbers.h"
#include "portal/completed_courses.h"
#include "study/study_words.h"
#include "web/text_codec.h"

namespace velmora {

std::string StudyEngine::record_account() const {
    // One spelling of the account in the record (an ID number's x as X), so that every query of
    // it (the audit, the days a course was counted full, the kept lists) finds all its runs.
    return gbk_to_utf8(account_key(session_.account));
}

void StudyEngine::record_session_end(SessionEnd how, std::optional<float> clock_minutes) {
    std::optional<double> portal_minutes;
    if (!progress_.minutes_done.empty()) {
        portal_minutes = leading_number(progress_.minutes_done);
    }
    record_.course_ended(how, portal_minutes, clock_minutes.value_or(clock_minutes_),
                         state_.hours.total());
    record_figures();
}

void StudyEngine::record_figures() {
    if (const auto figures = record_.figures()) {
        state_.ledger_today = *figures;
    }
}

void StudyEngine::audit_earlier_days() {
    bool store_failed = false;
    const auto verdicts = audit_.run(
        [this](int page, CompletedList& rows) {
            return read_again_after_relogin([&] { return read_completed_page(portal_, page, rows); });
        },
        state_.hours.total(), store_failed);
    if (store_failed) {
        state_.notice = {.kind = NoticeKind::record_unwritable};
        publish();
    }
    for (const AuditVerdict& verdict : verdicts) {
        const LedgerSession& session = verdict.session;
        state_.notice = verdict.notice();
        if (verdict.revoked) {
            log_warning("study record: the portal no longer counts " + session.title + " (" +
                        session.course_id + "), finished on " + session.end_portal_day);
            record_figures();
            tell(StudyEvent::credit_revoked, state_.notice);
        } else {
            log_warning("study record: the portal never counted " + session.title + " (" +
                        session.course_id + "), ended " +
                        (state_.notice.by_the_clock ? "by the study clock" : "with the portal's count full") +
                        " on " + session.end_portal_day + "; it is studied again");
            tell(StudyEvent::credit_not_counted, state_.notice);
        }
    }
}

}  // namespace velmora

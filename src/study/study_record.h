#pragma once
// The study record as the engine keeps it: each course's session (the time it really played,
// on the steady clock and bounded by its ticks), the figures read, today's record figures, and
// the next day's audit against the portal's completed courses. Both classes are told what
// happened and return what they found; they never call back into the engine.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ledger/study_ledger.h"
#include "portal/portal_connection.h"
#include "portal/records.h"
#include "study/study_state.h"

namespace velmora {

// The time a course really played: the steady clock since it started, and its ticks. (At
// namespace scope: clang takes no nested type with member initialisers in an optional of its
// enclosing class.)
struct PlayedTime {
    std::chrono::steady_clock::time_point since, last_tick;
    std::chrono::system_clock::time_point last_tick_wall;
    std::chrono::milliseconds period{0};
    long long ticks = 0;
    bool jump_logged = false;
};

class StudyRecord {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    // None: no record is kept, and every call does nothing.
    StudyRecord(StudyLedger* ledger, WallClock now, SteadyClock steady_now);

    bool kept() const { return ledger_ != nullptr && ledger_->usable(); }
    StudyLedger* ledger() const { return ledger_; }
    // The account the record is kept for (UTF-8); empty: nothing is recorded.
    void set_account(std::string account) { account_ = std::move(account); }
    const std::string& account() const { return account_; }
    std::string today() const;  // the portal's day now

    // A course starts playing; `period`: the study clock's.
    void course_started(const PlayingCourse& course, CourseKind kind,
                        std::optional<double> total_hours, std::chrono::milliseconds period);
    // A tick of the study clock came: the course played on.
    void ticked();
    // The session ends: its time played is what the steady clock and the ticks allow.
    void course_ended(SessionEnd how, std::optional<double> portal_minutes, float clock_minutes,
                      std::optional<double> total_hours);
    // The credit record read after a course ended: the total after it.
    void hours_after_last_course(double total_hours);
    void credits_read(double total_hours);
    void todays_hours_read(double hours);
    // The titles (GBK) of the last list of `kind` with courses in it, kept across runs.
    void keep_listed(CourseKind kind, const std::vector<std::string>& titles);
    std::optional<std::vector<std::string>> listed(CourseKind kind) const;
    // The portal days the course ended with the portal's count full, unconfirmed.
    std::vector<std::string> days_counted_full(const std::string& user_course_id) const;
    // A credit the audit found taken back today.
    void count_revoked_today();
    // Today's figures of the record; none without a record.
    std::optional<LedgerFigures> figures() const;

private:
    std::chrono::seconds time_played() const;

    StudyLedger* ledger_;
    WallClock now_;
    SteadyClock steady_now_;
    std::string account_;
    std::optional<PlayedTime> played_;
    std::string revoked_day_;  // the portal day the count below is of
    int revoked_today_ = 0;
};

// What the audit found of one course finished on an earlier day.
struct AuditVerdict {
    LedgerSession session;
    bool revoked = false;  // credited and taken back; else never counted by the portal

    // What the user is told of it.
    StudyNotice notice() const;
};

class StudyAudit {
public:
    // One page (from 1) of the portal's completed courses.
    using ReadPage = std::function<ReadOutcome(int page, CompletedList& rows)>;

    StudyAudit(StudyRecord& record, StudyRecord::SteadyClock steady_now);

    // Whether an audit is due: the record is kept, the portal day was not audited yet, and no
    // failed read is being waited out.
    bool due() const;
    // Audits the days before today against the completed list and `total_now`, the credit
    // record's total as last read (none: not read). Verdicts are returned only once stored
    // (each once a run); `store_failed` is set the first time a verdict could not be written.
    std::vector<AuditVerdict> run(const ReadPage& read_page, std::optional<double> total_now,
                                  bool& store_failed);

private:
    StudyRecord& record_;
    StudyRecord::SteadyClock steady_now_;
    std::string audited_;  // the account and portal day last audited
    std::chrono::steady_clock::time_point next_try_{};
    std::set<long long> told_;
    bool told_failure_ = false;
};

}  // namespace velmora

#pragma once
// The study record: one SQLite database per data folder (ledger.db, mode 0600, WAL so that
// the supervisor's copies write at once). A row per course session (what was studied, when,
// the portal's minutes and the credit record around it, how it ended) and a row per account
// and portal day (the hours as the portal counted them, the time studied, courses finished).
// The engine writes it on its own thread; a ledger that cannot be written is logged once and
// the study goes on. Texts are UTF-8.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace velmora {

// How a course session ended.
enum class SessionEnd {
    portal_count,  // the portal counted the whole length
    clock_margin,  // the study clock counted five minutes past the length
    no_length,     // dropped: the course has no usable length
    stop_rule,     // a stop rule ended the run
    rest,          // the study hours closed, or five hours were done with daily-wait
    login_refused,
    run_ended,  // the program ended otherwise (closed, interrupted, gave up)
};
const char* session_end_name(SessionEnd end);

struct LedgerSession {
    long long id = 0;
    std::string account, course_id, title, kind;
    std::chrono::system_clock::time_point started, ended;  // ended: epoch while open
    std::string portal_day;                                // of the start, "2026-12-14"
    std::string end_portal_day;
    std::optional<double> portal_minutes_start, portal_minutes_end;
    double clock_minutes = 0;
    std::string ended_how;  // a session_end_name, or empty while open
    std::optional<double> hours_before, hours_after;
    bool revoked = false;  // credited, no longer counted by the portal the next day
    // Finished, and never listed by the portal as completed nor raising its credit.
    bool not_counted = false;
    bool confirmed = false;  // seen on the portal's completed list by an audit

    bool finished() const { return ended_how == "portal_count" || ended_how == "clock_margin"; }
    // The portal's evidence of credit: the course on its completed list, or the credit
    // record's total risen across the course. Only such a course can be taken back.
    bool credited() const;
};

struct LedgerDay {
    std::string account, portal_day;
    std::optional<double> hours_first,
        hours_last;                      // the credit record's total, first and last read
    std::optional<double> todays_hours;  // today's hours as the portal counts them
    long long studied_seconds = 0;
    int courses_finished = 0;
    int revoked = 0;
};

class StudyLedger {
public:
    using Time = std::chrono::system_clock::time_point;

    StudyLedger(std::filesystem::path file, std::chrono::minutes portal_utc_offset);
    ~StudyLedger();
    StudyLedger(const StudyLedger&) = delete;
    StudyLedger& operator=(const StudyLedger&) = delete;

    static std::string file_name() { return "ledger.db"; }
    bool usable() const { return db_ != nullptr; }
    std::string portal_day(Time t) const;  // "2026-12-14"

    // The engine's records. A session started while another is open ends that one first.
    void session_started(const std::string& account, const std::string& course_id,
                         const std::string& title, const std::string& kind, Time at,
                         std::optional<double> portal_minutes, std::optional<double> hours);
    // `studied`: how long the course really played (the engine's steady clock, bounded by
    // its ticks), never the difference of two wall-clock times.
    void session_ended(SessionEnd how, Time at, std::optional<double> portal_minutes,
                       double clock_minutes, std::optional<double> hours,
                       std::chrono::seconds studied);
    bool session_open() const { return open_session_ != 0; }
    // The credit record read after the last session ended: its total after the course.
    void last_session_hours_after(double hours);
    void credits_read(const std::string& account, Time at, double total_hours);
    void todays_hours_read(const std::string& account, Time at, double hours);

    // The audit: finished sessions of days before `today` whose day was not audited yet and
    // that no audit has judged.
    std::vector<LedgerSession> unaudited_finished(const std::string& account,
                                                  const std::string& today);
    enum class Mark { stored, before, failed };  // written now, written earlier, not written
    Mark mark_revoked(long long session_id);
    Mark mark_not_counted(long long session_id);
    void mark_confirmed(long long session_id);
    // The titles (UTF-8) the last read of the account's list of `kind` with courses in it
    // showed, kept across runs: what an empty list is judged against.
    void set_listed(const std::string& account, const std::string& kind,
                    const std::vector<std::string>& titles);
    std::optional<std::vector<std::string>> listed(const std::string& account, const std::string& kind);
    // The portal days on which sessions of the course ended with the portal's count full and
    // the portal never confirmed it: a course it keeps listing so wants something else done.
    std::vector<std::string> days_counted_full(const std::string& account, const std::string& course_id);
    // The credit record's last total on a day before `day`; none when none was read.
    std::optional<double> last_total_before(const std::string& account, const std::string& day);
    // Every day of the account before `before_day` is audited, but those of `still_open`.
    void mark_audited(const std::string& account, const std::string& before_day,
                      const std::vector<std::string>& still_open = {});

    // The record, newest day last; an empty account: every account, else every spelling of it
    // (same_account).
    std::vector<LedgerDay> days(const std::string& account, const std::string& from_day);
    std::vector<LedgerSession> sessions(const std::string& account, const std::string& from_day);
    std::optional<LedgerDay> day(const std::string& account, const std::string& portal_day);

private:
    bool exec(const char* sql);
    bool add_missing_columns();
    // Runs `writes` in one transaction; false (and nothing written) when any fails.
    template <typename Writes>
    bool in_transaction(Writes writes);
    void failed(const char* what);  // logged once
    bool ensure_day(const std::string& account, const std::string& day);

    sqlite3* db_ = nullptr;
    std::chrono::minutes offset_;
    long long open_session_ = 0;
    long long last_session_ = 0;
    std::string checked_account_;  // whose sessions a crash left open were closed
    std::string open_account_, open_day_;
    bool told_failure_ = false;
};

}  // namespace velmora

/*
 * Keeps the study record in a SQLite file: one row per session, one row of totals per account and
 * portal day, and the course titles last listed. session_started inserts a row and remembers its
 * id, session_ended completes that row and adds to the day's totals, and later readings and audits
 * update what is stored. Statements come from a cache shared by all connections, which has to be
 * emptied for a connection before it closes. Writes that must agree with each other run in one
 * transaction. If the file cannot be opened or set up, db_ is null, writes have no effect and
 * queries come back empty.
 */
#include "ledger/study_ledger.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <thread>

#include "base/files.h"
#include "base/path_text.h"
#include "base/account_key.h"
#include "base/log.h"
#include "portal/completed_courses.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

// Run at each opening, so it must be harmless on an existing file. IF NOT EXISTS leaves an old
// table as it is, so a column added here does not reach old files; add_missing_columns does that,
// and it is also where "confirmed" comes from in a new file. A NULL ended_how marks a session
// still open.
constexpr const char* schema = R"sql(
CREATE TABLE IF NOT EXISTS sessions(
  id INTEGER PRIMARY KEY,
  account TEXT NOT NULL,
  course_id TEXT NOT NULL,
  title TEXT NOT NULL,
  kind TEXT NOT NULL,
  started_utc INTEGER NOT NULL,
  ended_utc INTEGER,
  portal_day TEXT NOT NULL,
  end_portal_day TEXT,
  portal_minutes_start REAL,
  portal_minutes_end REAL,
  clock_minutes REAL NOT NULL DEFAULT 0,
  ended_how TEXT,
  hours_before REAL,
  hours_after REAL,
  revoked INTEGER NOT NULL DEFAULT 0,
  not_counted INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS sessions_by_day ON sessions(account, portal_day);
CREATE TABLE IF NOT EXISTS days(
  account TEXT NOT NULL,
  portal_day TEXT NOT NULL,
  hours_first REAL,
  hours_last REAL,
  todays_hours REAL,
  studied_seconds INTEGER NOT NULL DEFAULT 0,
  courses_finished INTEGER NOT NULL DEFAULT 0,
  revoked INTEGER NOT NULL DEFAULT 0,
  audited INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(account, portal_day));
CREATE TABLE IF NOT EXISTS listed(
  account TEXT NOT NULL,
  kind TEXT NOT NULL,
  titles TEXT NOT NULL,
  PRIMARY KEY(account, kind));
)sql";

// Fractions of a second are dropped, so a time read back may be slightly earlier than the one
// given.
long long seconds_of(StudyLedger::Time t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

StudyLedger::Time time_of(long long seconds) {
    return StudyLedger::Time(std::chrono::seconds(seconds));
}

// The record keeps accounts as they were typed: an ID number's x and X are one account.
bool same_utf8_account(const std::string& a, const std::string& b) {
    // Identical texts match without any conversion; only the others are compared as GBK, the form
    // same_account is given here.
    return a == b || same_account(utf8_to_gbk(a), utf8_to_gbk(b));
}

// The statements each connection prepared, kept for its life: the record writes the same few
// statements for every course, and preparing them anew was most of its cost.
struct KeptStatement {
    // Null until the first use, and still null after a failed prepare, so the next use tries
    // again.
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
};
// Guards the map and the in_use flags. It is not held while a statement runs; in_use is what keeps
// a second user away in that time.
std::mutex kept_mutex;
// Keyed by connection, then by the SQL text. Map nodes do not move when others are added, so a
// Statement can hold a pointer to its entry.
std::map<sqlite3*, std::map<std::string, KeptStatement>> kept_statements;

// Has to run before sqlite3_close, which refuses to close a connection that still has unfinalised
// statements. No Statement of this connection may be alive, since its pointer into the map would
// dangle.
void forget_statements(sqlite3* db) {
    std::lock_guard lock(kept_mutex);
    if (const auto it = kept_statements.find(db); it != kept_statements.end()) {
        for (auto& [sql, kept] : it->second) {
            sqlite3_finalize(kept.stmt);
        }
        kept_statements.erase(it);
    }
}

// A prepared statement, reset for its next use when done with (one of its own when the kept
// one is in use, finalised then).
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        // Without a connection stmt_ stays null: step() then answers SQLITE_ERROR and the caller
        // takes its ordinary failure path.
        if (db == nullptr) {
            return;
        }
        {
            std::lock_guard lock(kept_mutex);
            KeptStatement& kept = kept_statements[db][sql];
            if (!kept.in_use) {
                if (kept.stmt == nullptr) {
                    // The persistent flag tells SQLite that the statement will be kept for long
                    // and reused.
                    sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &kept.stmt, nullptr);
                }
                kept.in_use = kept.stmt != nullptr;
                kept_ = kept.in_use ? &kept : nullptr;
                stmt_ = kept.stmt;
            }
        }
        // Reached when the kept statement is busy, as when the same SQL is used again while a
        // first one is being read, or when preparing it failed. kept_ is null here, which tells
        // the destructor to finalise.
        if (stmt_ == nullptr) {
            sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
        }
    }
    ~Statement() {
        if (kept_ == nullptr) {
            sqlite3_finalize(stmt_);
            return;
        }
        // The reset ends any read still in progress, and clearing the bindings keeps one call's
        // values from reaching the next. in_use is released last, so nobody can take the statement
        // half cleaned.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        std::lock_guard lock(kept_mutex);
        kept_->in_use = false;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool ok() const { return stmt_ != nullptr; }

    // Parameters count from 1. SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as
    // portal_day(at) may be bound.
    Statement& bind(int i, const std::string& text) {
        sqlite3_bind_text(stmt_, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, long long value) {
        sqlite3_bind_int64(stmt_, i, value);
        return *this;
    }
    // A plain double does not choose this overload: it converts to long long more readily, and 1.5
    // would be stored as 1. Callers therefore wrap it as std::optional<double>.
    Statement& bind(int i, std::optional<double> value) {
        if (value) {
            sqlite3_bind_double(stmt_, i, *value);
        } else {
            sqlite3_bind_null(stmt_, i);
        }
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }

    // Columns count from 0. NULL reads as an empty text, which is how an open session gets an
    // empty ended_how.
    std::string text(int column) const {
        const auto* p = sqlite3_column_text(stmt_, column);
        return p ? reinterpret_cast<const char*>(p) : "";
    }
    long long integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::optional<double> real(int column) const {
        // Asked first because SQLite returns 0 for a NULL read as a double, and an unknown figure
        // would then look like a real zero.
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
            return std::nullopt;
        }
        return sqlite3_column_double(stmt_, column);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
    KeptStatement* kept_ = nullptr;
};

// session_row reads these by position, 0 to 17: a change of order or a new column must be made in
// both places.
constexpr const char* session_columns =
    "id, account, course_id, title, kind, started_utc, ended_utc, portal_day, end_portal_day, "
    "portal_minutes_start, portal_minutes_end, clock_minutes, ended_how, hours_before, "
    "hours_after, revoked, not_counted, confirmed";

LedgerSession session_row(const Statement& s) {
    LedgerSession r;
    r.id = s.integer(0);
    r.account = s.text(1);
    r.course_id = s.text(2);
    r.title = s.text(3);
    r.kind = s.text(4);
    r.started = time_of(s.integer(5));
    // An open session has NULL here, which reads as 0 and gives the epoch; ended_how tells whether
    // the time means anything.
    r.ended = time_of(s.integer(6));
    r.portal_day = s.text(7);
    r.end_portal_day = s.text(8);
    r.portal_minutes_start = s.real(9);
    r.portal_minutes_end = s.real(10);
    r.clock_minutes = s.real(11).value_or(0);
    r.ended_how = s.text(12);
    r.hours_before = s.real(13);
    r.hours_after = s.real(14);
    r.revoked = s.integer(15) != 0;
    r.not_counted = s.integer(16) != 0;
    r.confirmed = s.integer(17) != 0;
    return r;
}

// Tied by position to day_row, 0 to 7.
constexpr const char* day_columns =
    "account, portal_day, hours_first, hours_last, todays_hours, studied_seconds, "
    "courses_finished, revoked";

LedgerDay day_row(const Statement& s) {
    LedgerDay d;
    d.account = s.text(0);
    d.portal_day = s.text(1);
    d.hours_first = s.real(2);
    d.hours_last = s.real(3);
    d.todays_hours = s.real(4);
    d.studied_seconds = s.integer(5);
    d.courses_finished = static_cast<int>(s.integer(6));
    d.revoked = static_cast<int>(s.integer(7));
    return d;
}

}  // namespace

// These names are stored in the file and also written out in the queries below. Renaming one would
// leave the rows already stored unmatched.
const char* session_end_name(SessionEnd end) {
    switch (end) {
        case SessionEnd::portal_count:
            return "portal_count";
        case SessionEnd::clock_margin:
            return "clock_margin";
        case SessionEnd::no_length:
            return "no_length";
        case SessionEnd::stop_rule:
            return "stop_rule";
        case SessionEnd::rest:
            return "rest";
        case SessionEnd::login_refused:
            return "login_refused";
        case SessionEnd::run_ended:
            return "run_ended";
    }
    return "run_ended";
}

StudyLedger::StudyLedger(std::filesystem::path file, std::chrono::minutes portal_utc_offset)
    : offset_(portal_utc_offset) {
    // Made private before SQLite opens it: the record says when the student studied.
    const int opened = [&] {
        const OwnerOnlyNewFiles private_files;
        // The full mutex lets threads share this one connection, with SQLite taking their calls in
        // turn.
        return sqlite3_open_v2(utf8_of(file).c_str(), &db_,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                               nullptr);
    }();
    if (opened != SQLITE_OK) {
        log_warning("study record: cannot open " + utf8_of(file) + ": " +
                    (db_ ? sqlite3_errmsg(db_) : "no memory") + "; the study goes on without it");
        // SQLite can hand back a connection even when opening fails, and it still has to be
        // closed.
        forget_statements(db_);
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    std::error_code ec;
    // Covers a file that existed before with wider permissions. A failure lands in ec and does not
    // stop the record.
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    // Copies side by side write at once: WAL, and a short wait for the other's lock.
    sqlite3_busy_timeout(db_, 2000);
    // Two copies setting the file up at the same moment may find it locked in a way the
    // busy wait does not cover (the switch to WAL): tried again for a couple of seconds.
    bool set_up = false;
    // Up to 20 attempts with 100 ms after each failed one, about 2 seconds of pauses. Repeating is
    // harmless, as each step accepts work already done. The tables must exist before the columns
    // are checked.
    for (int attempt = 0; attempt < 20 && !set_up; ++attempt) {
        set_up = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL") &&
                 exec(schema) && add_missing_columns();
        if (!set_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!set_up) {
        log_warning("study record: cannot set up " + utf8_of(file) + ": " + sqlite3_errmsg(db_) +
                    "; the study goes on without it");
        forget_statements(db_);
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

StudyLedger::~StudyLedger() {
    forget_statements(db_);
    sqlite3_close(db_);
}

bool StudyLedger::add_missing_columns() {
    // A record written by an earlier version lacks the columns added since.
    for (const char* column : {"not_counted", "confirmed"}) {
        // A column name is only a value in this query and can be bound; in ALTER TABLE it is an
        // identifier and has to be joined into the text.
        Statement columns(db_, "SELECT 1 FROM pragma_table_info('sessions') WHERE name = ?");
        if (!columns.ok()) {
            return false;
        }
        columns.bind(1, std::string(column));
        const int found = columns.step();
        if (found == SQLITE_ROW) {
            continue;
        }
        // Only SQLITE_DONE means the column is absent; another result is an error, and the caller
        // tries again. The default is required, since SQLite does not add a NOT NULL column
        // without one, and it gives existing rows 0.
        if (found != SQLITE_DONE ||
            !exec(("ALTER TABLE sessions ADD COLUMN " + std::string(column) +
                   " INTEGER NOT NULL DEFAULT 0")
                      .c_str())) {
            return false;
        }
    }
    return true;
}

bool LedgerSession::credited() const {
    // The portal's count reaching the length is not credit: a quiz or a survey after the
    // video may still stand between the course and its hours.
    return finished() && (confirmed || (hours_before && hours_after && *hours_after - *hours_before > 1e-7));
}

bool StudyLedger::exec(const char* sql) {
    return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Runs the writes as one unit: all are kept if the callback returns true and the commit succeeds,
// otherwise all are undone. Calls cannot be nested, because SQLite refuses a BEGIN inside a
// transaction.
template <typename Writes>
bool StudyLedger::in_transaction(Writes writes) {
    // IMMEDIATE takes the write lock at once, so waiting for another copy happens here and not
    // halfway through the writes.
    if (!exec("BEGIN IMMEDIATE")) {
        return false;
    }
    if (!writes() || !exec("COMMIT")) {
        exec("ROLLBACK");
        return false;
    }
    return true;
}

void StudyLedger::failed(const char* what) {
    // Only the first failure is logged, so a lasting fault does not add a line for every course.
    if (!told_failure_) {
        told_failure_ = true;
        log_warning(std::string("study record: cannot ") + what + ": " +
                    (db_ ? sqlite3_errmsg(db_) : "not open") + "; the study goes on");
    }
}

std::string StudyLedger::portal_day(Time t) const {
    const CivilDate d = civil_date_at(t, offset_);
    char text[16];
    // The zero padding matters: queries compare and sort days as text, and "2024-9-30" would sort
    // after "2024-10-01".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

bool StudyLedger::ensure_day(const std::string& account, const std::string& day) {
    // An existing row keeps its figures. Callers need this first, because an UPDATE of a row that
    // is not there succeeds and changes nothing.
    Statement s(db_, "INSERT OR IGNORE INTO days(account, portal_day) VALUES(?, ?)");
    if (s.bind(1, account).bind(2, day).step() != SQLITE_DONE) {
        failed("add a day");
        return false;
    }
    return true;
}

void StudyLedger::session_started(const std::string& account, const std::string& course_id,
                                  const std::string& title, const std::string& kind, Time at,
                                  std::optional<double> portal_minutes,
                                  std::optional<double> hours) {
    if (db_ == nullptr) {
        return;
    }
    // Only one session is open at a time. One left open is closed as run_ended with no minutes or
    // study time, and the new hours reading serves as its hours after.
    if (open_session_ != 0) {
        session_ended(SessionEnd::run_ended, at, std::nullopt, 0, hours, std::chrono::seconds(0));
    }
    // Done when the account differs from the one last checked, and before the insert below: the
    // new row also has a NULL ended_how and would be closed with the stale ones.
    if (checked_account_ != account) {
        // Sessions an earlier run of this account left open (it was killed) end where they
        // began: nothing is known of their time.
        checked_account_ = account;
        Statement stale(db_,
                        "UPDATE sessions SET ended_utc = started_utc, end_portal_day = portal_day, "
                        "ended_how = 'run_ended' WHERE account = ? AND ended_how IS NULL");
        if (stale.bind(1, account).step() != SQLITE_DONE) {
            failed("close a killed run's courses");
        }
    }
    const std::string day = portal_day(at);
    Statement s(db_,
                "INSERT INTO sessions(account, course_id, title, kind, started_utc, portal_day, "
                "portal_minutes_start, hours_before) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
    s.bind(1, account).bind(2, course_id).bind(3, title).bind(4, kind);
    s.bind(5, seconds_of(at)).bind(6, day).bind(7, portal_minutes).bind(8, hours);
    // open_session_ is still 0 at this point, so the session_ended that follows finds nothing to
    // close.
    if (s.step() != SQLITE_DONE) {
        failed("record a course");
        return;
    }
    open_session_ = sqlite3_last_insert_rowid(db_);
    // Kept after the session ends, so that a later hours reading can still be added to it.
    last_session_ = open_session_;
    open_account_ = account;
    // Remembered because the session may end on a later portal day, while its study time belongs
    // to this one.
    open_day_ = day;
}

void StudyLedger::session_ended(SessionEnd how, Time at, std::optional<double> portal_minutes,
                                double clock_minutes, std::optional<double> hours,
                                std::chrono::seconds studied) {
    if (db_ == nullptr || open_session_ == 0) {
        return;
    }
    const long long id = open_session_;
    // Cleared before writing, so a failed write is not attempted again by a second call.
    open_session_ = 0;
    const bool finished = how == SessionEnd::portal_count || how == SessionEnd::clock_margin;
    // The session row and the day totals change together or not at all; otherwise a course could
    // be closed without being counted.
    const bool written = in_transaction([&] {
        Statement s(
            db_,
            "UPDATE sessions SET ended_utc = ?, end_portal_day = ?, portal_minutes_end = ?, "
            "clock_minutes = ?, ended_how = ?, hours_after = ? WHERE id = ?");
        s.bind(1, seconds_of(at)).bind(2, portal_day(at)).bind(3, portal_minutes);
        s.bind(4, std::optional<double>(clock_minutes)).bind(5, std::string(session_end_name(how)));
        s.bind(6, hours).bind(7, id);
        if (s.step() != SQLITE_DONE) {
            return false;
        }
        // The time studied counts to the day it began; a finished course to the day it ended.
        if (!ensure_day(open_account_, open_day_)) {
            return false;  // the update below would change nothing and still commit
        }
        Statement studied_time(db_,
                          "UPDATE days SET studied_seconds = studied_seconds + ? "
                          "WHERE account = ? AND portal_day = ?");
        // A negative duration adds nothing, so the day's total cannot shrink.
        studied_time.bind(1, std::max<long long>(0, studied.count()));
        studied_time.bind(2, open_account_).bind(3, open_day_);
        if (studied_time.step() != SQLITE_DONE) {
            return false;
        }
        if (!finished) {
            return true;
        }
        // For a course run from 23:40 to 00:25, the time above went to the first day and the
        // finished course goes to the second, which may have no row yet.
        const std::string end_day = portal_day(at);
        if (!ensure_day(open_account_, end_day)) {
            return false;
        }
        Statement count(db_,
                        "UPDATE days SET courses_finished = courses_finished + 1 "
                        "WHERE account = ? AND portal_day = ?");
        return count.bind(1, open_account_).bind(2, end_day).step() == SQLITE_DONE;
    });
    if (!written) {
        failed("close a course's record");
    }
}

// The hours are often known only after the session has closed; this supplies the hours_after that
// credited() compares with hours_before.
void StudyLedger::last_session_hours_after(double hours) {
    if (db_ == nullptr || last_session_ == 0) {
        return;
    }
    Statement s(db_, "UPDATE sessions SET hours_after = ? WHERE id = ?");
    if (s.bind(1, std::optional<double>(hours)).bind(2, last_session_).step() != SQLITE_DONE) {
        failed("note the credit record after a course");
    }
}

void StudyLedger::credits_read(const std::string& account, Time at, double total_hours) {
    if (db_ == nullptr) {
        return;
    }
    const std::string day = portal_day(at);
    if (!ensure_day(account, day)) {
        return;
    }
    // COALESCE keeps the day's first reading while the last is overwritten: readings of 10.0, 10.5
    // and 11.0 leave 10.0 and 11.0.
    Statement s(db_,
                "UPDATE days SET hours_first = COALESCE(hours_first, ?), hours_last = ? "
                "WHERE account = ? AND portal_day = ?");
    s.bind(1, std::optional<double>(total_hours)).bind(2, std::optional<double>(total_hours));
    if (s.bind(3, account).bind(4, day).step() != SQLITE_DONE) {
        failed("record the credit record");
    }
}

void StudyLedger::todays_hours_read(const std::string& account, Time at, double hours) {
    if (db_ == nullptr) {
        return;
    }
    const std::string day = portal_day(at);
    if (!ensure_day(account, day)) {
        return;
    }
    // A later reading on the same day replaces the earlier one.
    Statement s(db_, "UPDATE days SET todays_hours = ? WHERE account = ? AND portal_day = ?");
    if (s.bind(1, std::optional<double>(hours)).bind(2, account).bind(3, day).step() !=
        SQLITE_DONE) {
        failed("record today's hours");
    }
}

std::vector<LedgerSession> StudyLedger::unaudited_finished(const std::string& account,
                                                           const std::string& today) {
    std::vector<LedgerSession> out;
    // Selects finished courses from days before today that are not yet audited and carry no
    // verdict. An open session has a NULL end_portal_day, which fails the comparison and leaves it
    // out.
    const std::string sql = std::string("SELECT ") + session_columns +
                            " FROM sessions WHERE account = ? AND end_portal_day < ? "
                            "AND ended_how IN ('portal_count', 'clock_margin') AND revoked = 0 "
                            "AND not_counted = 0 "
                            "AND end_portal_day IN (SELECT portal_day FROM days WHERE account = ? "
                            "AND audited = 0) ORDER BY id";
    Statement s(db_, sql.c_str());
    s.bind(1, account).bind(2, today).bind(3, account);
    while (s.step() == SQLITE_ROW) {
        out.push_back(session_row(s));
    }
    return out;
}

StudyLedger::Mark StudyLedger::mark_revoked(long long session_id) {
    bool before = false;
    const bool written = in_transaction([&] {
        // The condition on revoked makes a second call harmless, so the day's count rises only
        // once per session.
        Statement s(db_, "UPDATE sessions SET revoked = 1 WHERE id = ? AND revoked = 0");
        if (s.bind(1, session_id).step() != SQLITE_DONE) {
            return false;
        }
        // Has to be read straight after the UPDATE, before another write changes it. No row
        // changed means the mark was there already, or no session has this id; the transaction
        // then commits with nothing done.
        if (sqlite3_changes(db_) != 1) {
            before = true;
            return true;
        }
        // The revocation is counted on the day the course ended, the same day its courses_finished
        // went to.
        Statement day(db_,
                      "UPDATE days SET revoked = revoked + 1 WHERE (account, portal_day) = "
                      "(SELECT account, end_portal_day FROM sessions WHERE id = ?)");
        return day.bind(1, session_id).step() == SQLITE_DONE;
    });
    if (!written) {
        failed("mark a revoked credit");
        return Mark::failed;
    }
    return before ? Mark::before : Mark::stored;
}

void StudyLedger::set_listed(const std::string& account, const std::string& kind,
                             const std::vector<std::string>& titles) {
    // Each title is followed by a line break, so a title must not contain one: it would read back
    // as two. An empty list is stored as an empty text.
    std::string joined;
    for (const std::string& title : titles) {
        joined += title + '\n';
    }
    Statement s(db_, "INSERT OR REPLACE INTO listed (account, kind, titles) VALUES (?, ?, ?)");
    if (s.bind(1, account).bind(2, kind).bind(3, joined).step() != SQLITE_DONE) {
        failed("keep the course list last read");
    }
}

std::optional<std::vector<std::string>> StudyLedger::listed(const std::string& account,
                                                            const std::string& kind) {
    Statement s(db_, "SELECT titles FROM listed WHERE account = ? AND kind = ?");
    // No value means the list was not stored or could not be read, which differs from a stored
    // list with no titles.
    if (s.bind(1, account).bind(2, kind).step() != SQLITE_ROW) {
        return std::nullopt;
    }
    std::vector<std::string> titles;
    const std::string joined = s.text(0);
    // Takes the text up to each line break: "A\nB\n" gives "A" and "B", and an empty text gives
    // none.
    for (size_t at = 0, end; (end = joined.find('\n', at)) != std::string::npos; at = end + 1) {
        titles.push_back(joined.substr(at, end - at));
    }
    return titles;
}

void StudyLedger::mark_confirmed(long long session_id) {
    // This alone makes a finished session credited(), even without hours readings around it.
    Statement s(db_, "UPDATE sessions SET confirmed = 1 WHERE id = ?");
    if (s.bind(1, session_id).step() != SQLITE_DONE) {
        failed("mark a course the portal completed");
    }
}

std::vector<std::string> StudyLedger::days_counted_full(const std::string& account,
                                                       const std::string& course_id) {
    std::vector<std::string> days;
    // DISTINCT gives a day once even if the course was counted full several times on it. Confirmed
    // sessions are left out.
    Statement s(db_, "SELECT DISTINCT end_portal_day FROM sessions WHERE account = ? AND "
                     "course_id = ? AND ended_how = 'portal_count' AND confirmed = 0 "
                     "ORDER BY end_portal_day");
    s.bind(1, account).bind(2, course_id);
    while (s.step() == SQLITE_ROW) {
        days.push_back(s.text(0));
    }
    return days;
}

std::optional<double> StudyLedger::last_total_before(const std::string& account,
                                                     const std::string& day) {
    // Days without a reading are skipped, so the answer may be several days old: with totals on
    // the 1st and 2nd and none on the 3rd, asking for the 4th gives the 2nd's.
    Statement s(db_, "SELECT hours_last FROM days WHERE account = ? AND portal_day < ? AND "
                     "hours_last IS NOT NULL ORDER BY portal_day DESC LIMIT 1");
    if (s.bind(1, account).bind(2, day).step() != SQLITE_ROW) {
        return std::nullopt;
    }
    return s.real(0);
}

StudyLedger::Mark StudyLedger::mark_not_counted(long long session_id) {
    // Works like mark_revoked but touches no day total, so a single statement is enough without a
    // transaction.
    Statement s(db_, "UPDATE sessions SET not_counted = 1 WHERE id = ? AND not_counted = 0");
    if (s.bind(1, session_id).step() != SQLITE_DONE) {
        failed("mark a course the portal did not count");
        return Mark::failed;
    }
    return sqlite3_changes(db_) == 1 ? Mark::stored : Mark::before;
}

void StudyLedger::mark_audited(const std::string& account, const std::string& before_day,
                               const std::vector<std::string>& still_open) {
    const bool written = in_transaction([&] {
        // The order matters: all earlier days are closed first, then the ones in still_open are
        // opened again. The transaction keeps others from seeing those days as audited in between,
        // and a failure leaves the marks as they were.
        Statement s(db_, "UPDATE days SET audited = 1 WHERE account = ? AND portal_day < ?");
        if (s.bind(1, account).bind(2, before_day).step() != SQLITE_DONE) {
            return false;
        }
        for (const std::string& day : still_open) {
            Statement open(db_, "UPDATE days SET audited = 0 WHERE account = ? AND portal_day = ?");
            if (open.bind(1, account).bind(2, day).step() != SQLITE_DONE) {
                return false;
            }
        }
        return true;
    });
    if (!written) {
        failed("mark a day audited");
    }
}

std::vector<LedgerDay> StudyLedger::days(const std::string& account, const std::string& from_day) {
    std::vector<LedgerDay> out;
    const std::string sql = std::string("SELECT ") + day_columns +
                            " FROM days WHERE portal_day >= ? ORDER BY portal_day, account";
    Statement s(db_, sql.c_str());
    s.bind(1, from_day);
    while (s.step() == SQLITE_ROW) {
        LedgerDay row = day_row(s);
        // Filtered here and not in the query, because SQL's plain equality would miss an account
        // typed with x in one place and X in another. An empty account selects all.
        if (account.empty() || same_utf8_account(row.account, account)) {
            out.push_back(std::move(row));
        }
    }
    return out;
}

std::optional<LedgerDay> StudyLedger::day(const std::string& account,
                                          const std::string& portal_day) {
    const std::string sql =
        std::string("SELECT ") + day_columns + " FROM days WHERE account = ? AND portal_day = ?";
    // Here the account must match the stored text exactly, unlike in days().
    Statement s(db_, sql.c_str());
    s.bind(1, account).bind(2, portal_day);
    if (s.step() == SQLITE_ROW) {
        return day_row(s);
    }
    return std::nullopt;
}

std::vector<LedgerSession> StudyLedger::sessions(const std::string& account,
                                                 const std::string& from_day) {
    std::vector<LedgerSession> out;
    // from_day is compared with the day a session began; the id settles the order of sessions
    // started in the same second.
    const std::string sql = std::string("SELECT ") + session_columns +
                            " FROM sessions WHERE portal_day >= ? ORDER BY started_utc, id";
    Statement s(db_, sql.c_str());
    s.bind(1, from_day);
    while (s.step() == SQLITE_ROW) {
        LedgerSession row = session_row(s);
        if (account.empty() || same_utf8_account(row.account, account)) {
            out.push_back(std::move(row));
        }
    }
    return out;
}

}  // namespace velmora

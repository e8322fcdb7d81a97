#include "study/study_record.h"

#include <algorithm>
#include <cstdio>

#include "base/log.h"
#include "portal/completed_courses.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

const char* kind_name(CourseKind kind) {
    return kind == CourseKind::required ? "required" : "elective";
}

}  // namespace

StudyRecord::StudyRecord(StudyLedger* ledger, WallClock now, SteadyClock steady_now)
    : ledger_(ledger), now_(std::move(now)), steady_now_(std::move(steady_now)) {}

std::string StudyRecord::today() const {
    return ledger_ != nullptr ? ledger_->portal_day(now_()) : std::string{};
}

void StudyRecord::course_started(const PlayingCourse& course, CourseKind kind,
                                 std::optional<double> total_hours,
                                 std::chrono::milliseconds period) {
    if (ledger_ == nullptr || account_.empty()) {
        return;
    }
    played_.emplace();
    played_->since = steady_now_();
    played_->last_tick = played_->since;
    played_->last_tick_wall = now_();
    played_->period = period;
    ledger_->session_started(account_, course.id, gbk_to_utf8(course.title),
                             kind_name(kind), now_(),
                             course.portal_minutes, total_hours);
}

void StudyRecord::ticked() {
    if (!played_) {
        return;
    }
    ++played_->ticks;
    const auto steady = steady_now_();
    const auto wall = now_();
    // A suspend or a clock step moves the wall clock but not the time the course played.
    const auto moved = (wall - played_->last_tick_wall) -
                       std::chrono::duration_cast<std::chrono::system_clock::duration>(
                           steady - played_->last_tick);
    if (std::chrono::abs(moved) > std::chrono::minutes(1) && !played_->jump_logged) {
        played_->jump_logged = true;
        log_warning("study clock: the wall clock moved " +
                    std::to_string(std::chrono::duration_cast<std::chrono::seconds>(moved).count()) +
                    " s apart from the time that passed (a suspend or a clock step); that counts "
                    "as no study");
    }
    played_->last_tick = steady;
    played_->last_tick_wall = wall;
}

std::chrono::seconds StudyRecord::time_played() const {
    if (!played_) {
        return std::chrono::seconds(0);
    }
    // The steady clock, and no more than the ticks allow: a machine asleep gets no ticks,
    // whatever its steady clock does across the sleep.
    const auto elapsed = steady_now_() - played_->since;
    const auto ticks_allow = played_->period * (played_->ticks + 1);
    return std::chrono::duration_cast<std::chrono::seconds>(
        std::min<std::chrono::steady_clock::duration>(
            std::max<std::chrono::steady_clock::duration>(elapsed, {}), ticks_allow));
}

void StudyRecord::course_ended(SessionEnd how, std::optional<double> portal_minutes,
                               float clock_minutes, std::optional<double> total_hours) {
    if (ledger_ != nullptr && ledger_->session_open()) {
        // A finished course's total after it is the credit read's that follows.
        const bool finished = how == SessionEnd::portal_count || how == SessionEnd::clock_margin;
        ledger_->session_ended(how, now_(), portal_minutes, clock_minutes,
                               finished ? std::nullopt : total_hours, time_played());
    }
    played_.reset();
}

void StudyRecord::hours_after_last_course(double total_hours) {
    if (ledger_ != nullptr) {
        ledger_->last_session_hours_after(total_hours);
    }
}

void StudyRecord::credits_read(double total_hours) {
    if (ledger_ != nullptr && !account_.empty()) {
        ledger_->credits_read(account_, now_(), total_hours);
    }
}

void StudyRecord::todays_hours_read(double hours) {
    if (ledger_ != nullptr && !account_.empty()) {
        ledger_->todays_hours_read(account_, now_(), hours);
    }
}

void StudyRecord::keep_listed(CourseKind kind, const std::vector<std::string>& titles) {
    if (ledger_ == nullptr || account_.empty()) {
        return;
    }
    std::vector<std::string> utf8;
    for (const std::string& title : titles) {
        utf8.push_back(gbk_to_utf8(title));
    }
    ledger_->set_listed(account_, kind_name(kind), utf8);
}

std::optional<std::vector<std::string>> StudyRecord::listed(CourseKind kind) const {
    if (!kept() || account_.empty()) {
        return std::nullopt;
    }
    auto titles = ledger_->listed(account_, kind_name(kind));
    if (titles) {
        for (std::string& title : *titles) {
            title = utf8_to_gbk(title);
        }
    }
    return titles;
}

std::vector<std::string> StudyRecord::days_counted_full(const std::string& user_course_id) const {
    if (!kept() || account_.empty()) {
        return {};
    }
    return ledger_->days_counted_full(account_, user_course_id);
}

void StudyRecord::count_revoked_today() {
    const std::string day = today();
    if (revoked_day_ != day) {
        revoked_day_ = day;
        revoked_today_ = 0;
    }
    ++revoked_today_;
}

std::optional<LedgerFigures> StudyRecord::figures() const {
    if (!kept() || account_.empty()) {
        return std::nullopt;
    }
    const std::string day = today();
    LedgerFigures figures;
    if (const auto row = ledger_->day(account_, day)) {
        figures.studied_minutes = static_cast<double>(row->studied_seconds) / 60;
        figures.courses_finished = row->courses_finished;
    }
    if (revoked_day_ == day) {
        figures.revoked = revoked_today_;
    }
    return figures;
}

StudyAudit::StudyAudit(StudyRecord& record, StudyRecord::SteadyClock steady_now)
    : record_(record), steady_now_(std::move(steady_now)) {}

bool StudyAudit::due() const {
    // Once a portal day and account: a login may change the account.
    return record_.kept() && !record_.account().empty() &&
           audited_ != record_.account() + '\n' + record_.today() && steady_now_() >= next_try_;
}

std::vector<AuditVerdict> StudyAudit::run(const ReadPage& read_page,
                                          std::optional<double> total_now, bool& store_failed) {
    // The courses finished on earlier days, against the portal's completed courses. Only a
    // course the portal had credited can be taken back; one the study clock alone ended that
    // the portal never lists was not counted. Either is studied again once the portal lists
    // it as unfinished.
    std::vector<AuditVerdict> verdicts;
    if (!record_.kept() || record_.account().empty()) {
        return verdicts;
    }
    StudyLedger& ledger = *record_.ledger();
    const std::string& account = record_.account();
    const std::string today = record_.today();
    const auto finished = ledger.unaudited_finished(account, today);
    if (finished.empty()) {
        audited_ = account + '\n' + today;
        ledger.mark_audited(account, today);
        return verdicts;
    }
    // Page by page, until every course is found or the pages run out.
    std::vector<const LedgerSession*> unfound;
    std::vector<long long> found;  // on the completed list: the portal confirmed them
    for (const LedgerSession& session : finished) {
        unfound.push_back(&session);
    }
    std::vector<std::string> untitled_days;  // rows without a title: any of that day's courses
    bool untitled_undated = false;           // a row without title or date: any course
    const CompletedWalk walk = walk_completed_list(read_page, completed_max_pages, [&](const CompletedList& rows) {
        for (const CompletedCourse& row : rows) {
            if (comparable_title(row.title).text.empty()) {
                if (row.completed_on.year > 0) {
                    char day[48];
                    std::snprintf(day, sizeof day, "%04d-%02d-%02d", row.completed_on.year,
                                  row.completed_on.month, row.completed_on.day);
                    untitled_days.emplace_back(day);
                } else {
                    untitled_undated = true;
                }
                continue;
            }
            std::erase_if(unfound, [&](const LedgerSession* session) {
                if (!same_title(utf8_to_gbk(session->title), row.title)) {
                    return false;
                }
                found.push_back(session->id);
                return true;
            });
        }
        return !unfound.empty();  // every course found: the rest is not needed
    });
    if (walk.outcome != ReadOutcome::answer) {
        log_warning("study record: the completed courses could not be read; audited later");
        next_try_ = steady_now_() + std::chrono::minutes(30);
        return verdicts;
    }
    const size_t rows_read = walk.rows;
    const bool pages_ran_out = walk.ended;
    // The credit record judges the page: an empty completed list while the account has
    // hours is a page that only looks like one, and a course is taken back only when the
    // credit record's total fell since the last day it was read.
    const std::optional<double> last_total = ledger.last_total_before(account, today);
    const bool hours_fell = total_now && last_total && *total_now < *last_total - 1e-7;
    if (rows_read == 0 && !(total_now && *total_now <= 1e-7)) {
        log_warning("study record: the completed courses list is empty though the credit record "
                    "shows hours; read again later");
        next_try_ = steady_now_() + std::chrono::minutes(30);
        return verdicts;
    }
    for (const long long id : found) {
        ledger.mark_confirmed(id);
    }
    std::vector<std::string> still_open;
    for (const LedgerSession* session : unfound) {
        const bool maybe_untitled =
            untitled_undated || std::find(untitled_days.begin(), untitled_days.end(),
                                          session->end_portal_day) != untitled_days.end();
        const bool credited = session->credited();
        // A credited course missing from the list while the credit record did not fall: the
        // two pages disagree, and a later audit settles it.
        if (!pages_ran_out || maybe_untitled || (credited && !hours_fell)) {
            still_open.push_back(session->end_portal_day);  // settled by a later audit
            continue;
        }
        const StudyLedger::Mark mark = credited ? ledger.mark_revoked(session->id)
                                                : ledger.mark_not_counted(session->id);
        if (mark == StudyLedger::Mark::failed) {
            // Told only once stored; a record that cannot be written is said once a run.
            still_open.push_back(session->end_portal_day);
            if (!told_failure_) {
                told_failure_ = true;
                store_failed = true;
            }
            continue;
        }
        if (mark == StudyLedger::Mark::stored && told_.insert(session->id).second) {
            if (credited) {
                record_.count_revoked_today();
            }
            verdicts.push_back({*session, credited});
        }
    }
    if (!still_open.empty()) {
        log_warning("study record: " + std::to_string(still_open.size()) +
                    " earlier courses could not be settled by the completed courses; audited later");
    }
    audited_ = account + '\n' + today;
    ledger.mark_audited(account, today, still_open);
    return verdicts;
}

StudyNotice AuditVerdict::notice() const {
    return {.kind = revoked ? NoticeKind::credit_revoked : NoticeKind::credit_not_counted,
            .title = utf8_to_gbk(session.title),
            .day = session.end_portal_day,
            .by_the_clock = !revoked && session.ended_how == "clock_margin"};
}

}  // namespace velmora

#include "study/course_lists_reader.h"

#include <algorithm>

#include "base/log.h"
#include "base/numbers.h"
#include "portal/completed_courses.h"
#include "portal/course_lists.h"
#include "portal/credit_record.h"
#include "study/empty_list_judge.h"
#include "web/text_codec.h"

namespace velmora {

ReadOutcome CourseListsReader::read_list(CourseKind kind, const Read& read) {
    CourseList& list = kind == CourseKind::required ? required_ : elective_;
    const ReadOutcome outcome = read([&] {
        return kind == CourseKind::required ? fetch_required_list(portal_, list)
                                            : fetch_elective_list(portal_, list);
    });
    if (outcome == ReadOutcome::answer && !list.empty()) {
        selection_.has_rows(kind);
        empty_since_.erase(kind);
        std::vector<std::string> titles;
        for (const CourseEntry& entry : list) {
            titles.push_back(entry.title);
        }
        std::vector<std::string>& before = listed_before_[kind];
        if (before != titles) {  // kept across runs only when it changed
            before = std::move(titles);
            if (keep_listed) {
                keep_listed(kind, before);
            }
        }
    }
    return outcome;
}

std::optional<std::vector<std::string>> CourseListsReader::completed_titles(
    const Read& read, const std::vector<std::string>& wanted, ReadOutcome& outcome) {
    std::vector<std::string> titles;
    const CompletedWalk walk = walk_completed_list(
        [&](int page, CompletedList& rows) {
            return read([&] { return read_completed_page(portal_, page, rows); });
        },
        completed_max_pages,
        [&](const CompletedList& rows) {
            for (const CompletedCourse& row : rows) {
                titles.push_back(row.title);
            }
            // Every course it listed found: the rest of the list is not needed.
            return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& title) {
                return std::none_of(titles.begin(), titles.end(),
                                    [&](const std::string& done) { return same_title(title, done); });
            });
        });
    outcome = walk.outcome;
    if (outcome != ReadOutcome::answer) {
        return std::nullopt;
    }
    return titles;
}

bool CourseListsReader::believe_empty(CourseKind kind, Refill& refill, const Read& read) {
    const char* const name = kind == CourseKind::required ? "required" : "elective";
    const auto now = now_();
    EmptySpell& spell = empty_since_.try_emplace(kind, EmptySpell{now}).first->second;
    // A list without course rows may be a notice in the list's own table template: read again
    // some minutes later first, then judged by the portal's own figures for as long as the
    // spell lasts (its failures and give-up run on).
    if (!spell.rechecked && !selection_.believe_empty(kind)) {
        log_info(std::string("study: the ") + name +
                 " course list shows no course; it is read again before anything is decided on it");
        refill.unconfirmed = kind;
        return false;
    }
    spell.rechecked = true;
    EmptyListFacts facts;
    if (const auto before = listed_before_.find(kind); before != listed_before_.end()) {
        facts.listed_before = before->second;
    } else if (kept_listed) {
        facts.listed_before = kept_listed(kind);  // an earlier run's last list
    }
    ReadOutcome figures = ReadOutcome::answer;
    if (facts.listed_before) {
        facts.completed = completed_titles(read, *facts.listed_before, figures);
    }
    CreditSummary credits;
    const ReadOutcome credit_read = read([&] { return read_credit_record(portal_, credits); });
    if (figures == ReadOutcome::answer) {
        figures = credit_read;
    }
    if (credit_read == ReadOutcome::answer) {
        facts.hours_done =
            leading_number(credits.required_hours_done) + leading_number(credits.elective_hours_done);
        if (!credits.planned_hours.empty()) {
            facts.hours_planned = leading_number(credits.planned_hours);
        }
    }
    facts.empty_for = std::chrono::duration_cast<std::chrono::milliseconds>(now - spell.since);
    const EmptyListJudgement judged = judge_empty_list(facts, agreeing_for_);
    if (judged.verdict == EmptyListVerdict::believed) {
        log_info(std::string("study: the ") + name + " course list shows no course, and the portal's "
                 "figures agree (or its reads have for long enough)");
        return true;
    }
    // Portal trouble, not the end: nothing switched, enrolled or ended on it.
    std::string missing;
    for (const std::string& title : judged.missing) {
        missing += (missing.empty() ? "" : ", ") + gbk_to_utf8(title);
    }
    log_warning(std::string("study: the ") + name + " course list shows no course, but " +
                (judged.verdict == EmptyListVerdict::figures_unreadable
                     ? std::string("the completed courses or the credit record cannot be read")
                 : missing.empty() ? std::string("the credit record does not show the plan met")
                                   : "the portal has not completed what it listed: " + missing) +
                "; taken as the portal's trouble");
    // The step fails as its figures' read did (an unreachable portal is not a page it did not
    // understand); figures that answered and disagree make the list a page not understood.
    refill.outcome = figures != ReadOutcome::answer ? figures : ReadOutcome::not_the_page;
    return false;
}

void CourseListsReader::fill(const CourseList& list, const std::string& portal_day, Refill& refill) {
    CourseSelection::Selected selected = selection_.select(list, portal_day);
    refill.queue = std::move(selected.queue);
    refill.left_for_today = selected.left_for_today;
    refill.newly_left = std::move(selected.newly_left);
    for (const CourseEntry& entry : selected.newly_given_up) {
        log_warning("study: the portal lists " + gbk_to_utf8(entry.title) + " (" + entry.user_course_id +
                    ") as unfinished after counting it in full on two portal days; left for good");
    }
    for (const CourseEntry& entry : refill.newly_left) {
        log_warning("study: the portal still lists " + gbk_to_utf8(entry.title) + " (" +
                    entry.user_course_id +
                    ") as unfinished though it counted its whole length; left for today");
    }
}

CourseListsReader::Refill CourseListsReader::refill(CourseKind kind, const std::string& portal_day,
                                                    const Read& read,
                                                    const std::function<unsigned()>& seed) {
    Refill refill;
    const auto failed = [&refill](ReadOutcome outcome) {
        refill.outcome = outcome;
        return outcome != ReadOutcome::answer;
    };
    // Only a list the portal answered decides anything: a failed read is not "no courses".
    if (kind == CourseKind::required) {
        if (failed(read_list(CourseKind::required, read))) {
            return refill;
        }
        if (required_.size() < 3) {
            if (failed(read([this] { return start_unstudied_required_courses(portal_); })) ||
                failed(read_list(CourseKind::required, read))) {
                return refill;
            }
            if (required_.empty() && !believe_empty(CourseKind::required, refill, read)) {
                return refill;  // nothing switched until a later read agrees
            }
            fill(required_, portal_day, refill);
            // No required course left: electives for good.
            refill.switched_to_electives = required_.empty();
        } else {
            fill(required_, portal_day, refill);
        }
    }
    if (kind == CourseKind::elective || refill.switched_to_electives) {
        if (failed(read_list(CourseKind::elective, read))) {
            return refill;
        }
        if (elective_.empty() && !believe_empty(CourseKind::elective, refill, read)) {
            return refill;  // no enrolment on a page that may be a notice
        }
        if (elective_.size() < 5) {
            // A seed of its own for each top-up: the same seed would draw the same courses.
            const unsigned drawn = seed();
            if (failed(read([this, drawn] { return choose_elective_courses(portal_, drawn); })) ||
                failed(read_list(CourseKind::elective, read))) {
                return refill;
            }
            if (elective_.empty() && !believe_empty(CourseKind::elective, refill, read)) {
                return refill;
            }
        }
        fill(elective_, portal_day, refill);
    }
    return refill;
}

}  // namespace velmora

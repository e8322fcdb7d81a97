#include "study/course_lists_reader.h"

#include "base/log.h"
#include "portal/course_lists.h"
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
    }
    return outcome;
}

bool CourseListsReader::believe_empty(CourseKind kind, Refill& refill) {
    // A list without course rows may be a notice in the list's own table template: believed
    // only when a read some minutes later agrees.
    if (selection_.believe_empty(kind)) {
        return true;
    }
    log_info(std::string("study: the ") + (kind == CourseKind::required ? "required" : "elective") +
             " course list shows no course; it is read again before anything is decided on it");
    refill.unconfirmed = kind;
    return false;
}

void CourseListsReader::fill(const CourseList& list, const std::string& portal_day, Refill& refill) {
    CourseSelection::Selected selected = selection_.select(list, portal_day);
    refill.queue = std::move(selected.queue);
    refill.left_for_today = selected.left_for_today;
    refill.newly_left = std::move(selected.newly_left);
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
            if (required_.empty() && !believe_empty(CourseKind::required, refill)) {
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
        if (elective_.empty() && !believe_empty(CourseKind::elective, refill)) {
            return refill;  // no enrolment on a page that may be a notice
        }
        if (elective_.size() < 5) {
            // A seed of its own for each top-up: the same seed would draw the same courses.
            const unsigned drawn = seed();
            if (failed(read([this, drawn] { return choose_elective_courses(portal_, drawn); })) ||
                failed(read_list(CourseKind::elective, read))) {
                return refill;
            }
            if (elective_.empty() && !believe_empty(CourseKind::elective, refill)) {
                return refill;
            }
        }
        fill(elective_, portal_day, refill);
    }
    return refill;
}

}  // namespace velmora

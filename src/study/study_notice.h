#pragma once
// What the engine has to tell, as facts: what happened, to which step or course, with the
// figures the words need. The engine never writes a sentence; each surface makes its words
// of a notice (study_words for the window, the console, the status stream and the pushes),
// and the status stream carries the notice's code and facts beside its text, so a reader
// may say it in words of its own.

#include <string>
#include <string_view>
#include <vector>

#include "portal/portal_connection.h"
#include "portal/records.h"
#include "study/step_troubles.h"
#include "study/study_policy.h"

namespace velmora {

// Why a run rests, logged out and sending nothing, until a set time.
enum class RestReason {
    study_hours,  // outside the chosen hours of the day
    daily_hours,  // five hours done today: on tomorrow
    left_for_today,  // only courses the portal has not marked complete yet: on tomorrow
};

// The reason's name in the status stream ("study_hours").
const char* rest_reason_name(RestReason reason);

enum class NoticeKind {
    none,
    retrying,          // `step` failed as `outcome`: tried again in `amount` seconds
    failing_on,        // `step` failed as `outcome`; the study goes on, the rules it feeds wait
    outage,            // `step`'s third failure in a row as `outcome`: told once
    gave_up,           // `step` failed as `outcome` for `amount` minutes: the run ends
    list_unconfirmed,  // the list of `course_kind` showed no course: read again in `amount` minutes
    left_for_today,    // `title`: the portal counted it in full yet lists it: on its next day
    left_for_good,     // `title`: so on two portal days: the portal wants something done on its site
    set_aside,         // `title` could not be opened three times: after the others
    only_set_aside_left,  // only `titles`, which could not be opened, are left
    nothing_left,         // no course left to play
    course_finished,      // `title` played to its end
    login_refused,        // the portal refused the account
    total_target,         // the total hours (`figure`) reached the plan
    daily_target,         // today's hours (`figure`) are enough
    stop_rule_reached,    // `rule` ended the run
    powering_off,         // in five seconds
    resting,              // logged out for `rest` until `figure` (the portal's clock)
    credit_revoked,       // `title`, finished on `day`: the portal no longer counts it
    credit_not_counted,   // `title`, finished on `day` (`by_the_clock`): never confirmed
    record_unwritable,    // the audit's verdicts could not be stored
};

// The kind's code in the status stream ("retrying"), and back (none for a code not known).
const char* notice_code(NoticeKind kind);
NoticeKind notice_kind_of(std::string_view code);
// The step's and the outcome's names in the status stream ("course_list", "not_the_page").
const char* step_name(PortalStep step);
const char* outcome_name(ReadOutcome outcome);
const char* stop_rule_name(StopRule rule);

struct StudyNotice {
    NoticeKind kind = NoticeKind::none;
    PortalStep step = PortalStep::login;
    ReadOutcome outcome = ReadOutcome::answer;
    CourseKind course_kind = CourseKind::required;
    StopRule rule = StopRule::daily_hours;
    RestReason rest = RestReason::study_hours;
    long long amount = 0;             // seconds or minutes, as the kind says
    std::string title;                // a course's (GBK); for a step, a failing opening's course
    std::vector<std::string> titles;  // GBK
    std::string day;                  // a portal day, "2026-12-14"
    std::string figure;               // hours or a time as the page or the clock wrote it (GBK)
    bool by_the_clock = false;

    bool operator==(const StudyNotice&) const = default;
    explicit operator bool() const { return kind != NoticeKind::none; }
};

}  // namespace velmora

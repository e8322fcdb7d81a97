/*
 * Turns the study's enumerations into fixed code words and derives two figures from optional
 * numbers. Phases, rests, steps, outcomes and rules go through switches followed by a fallback
 * return, so a value outside the enumerators still gets a word. Notice kinds go through one table,
 * read in both directions. The returned pointers are to string literals, so callers never free
 * them.
 */
#include "study/study_state.h"

#include <cmath>

namespace velmora {

const char* phase_name(StudyPhase phase) {
    switch (phase) {
        case StudyPhase::starting:
            return "starting";
        case StudyPhase::logging_in:
            return "logging_in";
        case StudyPhase::studying:
            return "studying";
        case StudyPhase::waiting_for_portal:
            return "waiting_for_portal";
        case StudyPhase::not_understood:
            return "not_understood";
        case StudyPhase::resting:
            return "resting";
        case StudyPhase::nothing_left:
            return "nothing_left";
        case StudyPhase::stopped_by_rule:
            return "stopped_by_rule";
        case StudyPhase::ended:
            return "ended";
        case StudyPhase::failed:
            return "failed";
    }
    // The switch has no default, so a compiler that checks switches can warn of a phase added
    // without a name.
    return "starting";
}

const char* rest_reason_name(RestReason reason) {
    switch (reason) {
        case RestReason::daily_hours:
            return "daily_hours";
        case RestReason::left_for_today:
            return "left_for_today";
        // Leaves for the return below, which also serves a value outside the enumerators.
        case RestReason::study_hours:
            break;
    }
    return "study_hours";
}

namespace {

struct NoticeName {
    NoticeKind kind;
    const char* code;
};
// A new notice kind needs a row here: without one notice_code returns its fallback and
// notice_kind_of can never give that kind back. Codes must differ, since the first match wins.
constexpr NoticeName notice_names[] = {
    {NoticeKind::none, ""},
    {NoticeKind::retrying, "retrying"},
    {NoticeKind::failing_on, "failing_on"},
    {NoticeKind::outage, "outage"},
    {NoticeKind::gave_up, "gave_up"},
    {NoticeKind::list_unconfirmed, "list_unconfirmed"},
    {NoticeKind::left_for_today, "left_for_today"},
    {NoticeKind::left_for_good, "left_for_good"},
    {NoticeKind::set_aside, "set_aside"},
    {NoticeKind::only_set_aside_left, "only_set_aside_left"},
    {NoticeKind::nothing_left, "nothing_left"},
    {NoticeKind::course_finished, "course_finished"},
    {NoticeKind::login_refused, "login_refused"},
    {NoticeKind::total_target, "total_target"},
    {NoticeKind::daily_target, "daily_target"},
    {NoticeKind::stop_rule_reached, "stop_rule_reached"},
    {NoticeKind::powering_off, "powering_off"},
    {NoticeKind::resting, "resting"},
    {NoticeKind::credit_revoked, "credit_revoked"},
    {NoticeKind::credit_not_counted, "credit_not_counted"},
    {NoticeKind::record_unwritable, "record_unwritable"},
};

}  // namespace

const char* notice_code(NoticeKind kind) {
    for (const NoticeName& name : notice_names) {
        if (name.kind == kind) {
            return name.code;
        }
    }
    return "";
}

// Compares the whole text, case included; an unknown code gives none, which the caller cannot tell
// from a notice that really is none.
NoticeKind notice_kind_of(std::string_view code) {
    for (const NoticeName& name : notice_names) {
        if (code == name.code) {
            return name.kind;
        }
    }
    return NoticeKind::none;
}

const char* step_name(PortalStep step) {
    switch (step) {
        case PortalStep::login:
            return "login";
        case PortalStep::course_list:
            return "course_list";
        case PortalStep::credit_record:
            return "credit_record";
        case PortalStep::todays_hours:
            return "todays_hours";
        case PortalStep::course_opening:
            return "course_opening";
    }
    return "login";
}

const char* outcome_name(ReadOutcome outcome) {
    switch (outcome) {
        case ReadOutcome::answer:
            return "answer";
        case ReadOutcome::failed:
            return "failed";
        case ReadOutcome::unreachable:
            return "unreachable";
        case ReadOutcome::logged_out:
            return "logged_out";
        case ReadOutcome::not_the_page:
            return "not_the_page";
    }
    return "failed";
}

const char* stop_rule_name(StopRule rule) {
    switch (rule) {
        case StopRule::daily_hours:
            return "daily_hours";
        case StopRule::total_hours:
            return "total_hours";
        case StopRule::since_login:
            return "since_login";
    }
    return "daily_hours";
}

double PlayingCourse::percent() const {
    const double length = length_minutes.value_or(0);
    // Catches an unknown length too, made 0 above, and keeps the division below from giving
    // infinity or NaN.
    if (length == 0) {
        return 0;
    }
    // Rounding at ten times the percentage keeps one decimal: 20 of 45 minutes is 444.4, rounded
    // to 444, so 44.4. An unknown portal count reads as 0, and nothing caps the result: 54 of 45
    // gives 120.
    return std::round(portal_minutes.value_or(0) / length * 100 * 10) / 10;
}

std::optional<double> StudyHours::total() const {
    // One unknown part makes the total unknown, so a partial sum is never passed off as the whole.
    if (!required || !elective) {
        return std::nullopt;
    }
    return *required + *elective;
}

}  // namespace velmora

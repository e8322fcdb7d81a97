#pragma once
// The study as data: what the engine knows, as numbers or unknown, never as display texts.
// The engine owns one, decides every rule from it and publishes it after each change; the
// main window's presenter, the console, the status stream and the supervisor render it.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "portal/records.h"
#include "study/study_notice.h"

namespace velmora {

enum class StudyPhase {
    starting,
    logging_in,
    studying,
    waiting_for_portal,  // a step the study needs got no reply or an error: tried again
    not_understood,      // a step the study needs got a page of another shape: tried again
    resting,             // outside the study hours, or five hours done: logged out till then
    nothing_left,        // no course left to play (or studying stopped for today)
    stopped_by_rule,     // a stop rule ended the run
    ended,
    failed,  // the login was refused, or the run gave up
};

// The phase's name in the status stream ("waiting_for_portal").
const char* phase_name(StudyPhase phase);

struct PlayingCourse {
    std::string title;  // GBK
    std::string id;     // the enrolment id
    std::optional<double> length_minutes;
    std::optional<double> portal_minutes;  // unknown when the last read got no count
    float clock_minutes = 0;
    bool opened = false;  // the portal was told: it plays
    bool ticked = false;  // the study clock has ticked for it: the video plays
    // The figures as the pages gave them, for the labels that show them so.
    std::string length_text;
    std::string portal_minutes_text;

    // The portal's count over the length, times 100, rounded to one decimal (halves away from
    // zero); 0 with a length of 0 or none.
    double percent() const;
};

struct StudyHours {
    std::optional<double> today;
    std::optional<double> required;
    std::optional<double> elective;
    std::optional<double> at_login;
    std::optional<double> reflection_score;
    // The credit record's texts as its page shows them (the labels show these).
    std::string required_text, elective_text, reflection_score_text;

    std::optional<double> total() const;
};

// The plan line of the credit record, as the page shows it.
struct StudyPlan {
    std::string planned_hours;
    std::string planned_credits;
    std::string student_name;
};

struct StudyRest {
    RestReason reason = RestReason::study_hours;
    std::chrono::system_clock::time_point until;
    std::string until_text;  // on the portal's clock, as portal_clock_text writes it (GBK)
};

// Today's figures of the study record (the ledger), for the account.
struct LedgerFigures {
    double studied_minutes = 0;
    int courses_finished = 0;
    int revoked = 0;  // credits the portal took back, found by the next day's audit
};

struct StudyState {
    StudyPhase phase = StudyPhase::starting;
    std::string account;  // the login name once a login was verified (GBK)
    CourseKind kind = CourseKind::required;
    size_t unfinished = 0;  // courses of the kind the portal lists as unfinished
    std::vector<std::string> queue;  // titles, the playing one first
    bool stopped_for_today = false;  // the user chose to stop playing for today
    std::optional<PlayingCourse> course;
    std::optional<StudyRest> rest;  // while resting
    std::optional<LedgerFigures> ledger_today;  // none without a study record
    StudyHours hours;
    std::optional<StudyPlan> plan;
    // What the portal does not give just now, and when it is asked again (the status line);
    // none when every step answered.
    StudyNotice trouble;
    StudyNotice notice;  // the last notice, trouble or end, as the user read it
};

}  // namespace velmora

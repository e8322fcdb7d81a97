#pragma once
// The records the portal conversations fill. Texts are GBK as the pages show them; callers
// read figures with leading_number(). One instance of each lives with the study engine.

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The two kinds of course: required (必修) and elective (选修).
enum class CourseKind { required = 1, elective = 2 };

struct PortalSession {
    std::string account;  // the trimmed login name, once remembered
    std::string password;
    std::string account_cipher;  // login-form fields, already percent-encoded
    std::string password_cipher;
    std::string login_name;  // as the student-information page shows it
    // Required + elective hours at the first credit record read after the login; none until
    // a read has given them (a failed read is not zero hours).
    std::optional<double> hours_at_login;
};

struct CreditSummary {
    std::string required_hours_done;
    std::string elective_hours_done;
    std::string reflection_score;
    std::string planned_hours;
    std::string student_name;
    std::string planned_credits;
};

struct CourseEntry {
    std::string title;
    std::string user_course_id;
    std::string length_minutes;

    bool operator==(const CourseEntry&) const = default;
};
using CourseList = std::vector<CourseEntry>;

struct PlayState {
    std::string play_address;  // every progress read goes here, token included
    std::string start_address;
};

struct VideoProgress {
    std::string minutes_done;
    std::string length_minutes;
};

// A day of the calendar; all zero when a page's date could not be read.
struct CivilDate {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31

    bool operator==(const CivilDate&) const = default;
};

struct CompletedCourse {
    CivilDate completed_on;  // the whole date: a day of an earlier year is not today
    std::string hours;
    std::string title;  // as the row's first cell shows it, blanks and tags left out

    bool operator==(const CompletedCourse&) const = default;
};
using CompletedList = std::vector<CompletedCourse>;

// Where the reflection pool came from.
struct ReflectionSource {
    std::string course_title;
    std::string comment_count;
};

}  // namespace velmora

#pragma once
// The records the portal conversations fill. Texts are GBK as the pages show them; callers
// read figures with leading_number(). One instance of each lives with the study engine.

#include <string>
#include <vector>

namespace velmora {

struct PortalSession {
    std::string account;  // the trimmed login name, once remembered
    std::string password;
    std::string account_cipher;  // login-form fields, already percent-encoded
    std::string password_cipher;
    std::string login_name;    // as the student-information page shows it
    float hours_at_login = 0;  // required + elective hours right after the login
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

struct CompletedCourse {
    std::string completion_key;  // month then day, no leading zeros: 12 May is "512"
    std::string hours;

    bool operator==(const CompletedCourse&) const = default;
};
using CompletedList = std::vector<CompletedCourse>;

// Where the reflection pool came from.
struct ReflectionSource {
    std::string course_title;
    std::string comment_count;
};

}  // namespace velmora

#pragma once
// What the simulated portal knows: accounts, the student's courses and figures, and how
// fast it counts minutes. Texts are GBK, as the portal's own pages are.

#include <map>
#include <string>
#include <vector>

namespace velmora::sim {

struct SimAccount {
    std::string account;
    std::string password;
    std::string login_name;
};

enum class SimKind { required, elective };

struct SimCourse {
    std::string user_course_id;  // the id of the student's enrolment
    std::string course_id;       // the catalogue id (start links, enrolment)
    std::string assign_id;
    std::string title;
    SimKind kind = SimKind::required;
    int length_minutes = 30;
    double minutes_done = 0;
    bool started = true;  // a required course not started shows only in the "not studied" list
    bool scorm = false;
    std::string scorm_item_id = "9001";
    double hours = 1;  // credited when the course is complete
    // Still listed as unfinished once complete (a portal slow to mark it).
    bool stays_listed = false;
    // The count reaches the length, yet the course is never completed nor credited: a quiz
    // or a survey after the video is still to be done on the site.
    bool needs_quiz = false;
};

struct SimCatalogCourse {
    int course_id = 0;  // 42..1000: what the enrolment request names
    std::string title;
    int length_minutes = 20;
    double hours = 1;
};

struct SimReflection {
    std::string title;
    bool approved = true;
    std::string score = "1";
};

struct SimCompleted {
    std::string date;  // "2026-12-13"
    std::string title;
    std::string hours;
    // The title cell's text when it is not the title itself (shortened, spaced otherwise),
    // and whether the cell carries the title attribute.
    std::string shown;
    bool title_attribute = true;
};

struct SimCommentPage {
    std::string title;
    std::vector<std::string> comments;
};

struct Scenario {
    std::vector<SimAccount> accounts;
    std::string student_name = "张三";
    std::string planned_hours = "50";
    std::string planned_credits = "20";
    int hour_cells = 4;  // the hours row of the study record: 3 leaves the done figures out
    double required_hours_done = 0;
    double elective_hours_done = 0;
    std::vector<SimCourse> courses;
    std::vector<SimCatalogCourse> elective_catalog;
    std::vector<SimReflection> reflections;
    std::vector<SimCompleted> completed;
    // The completed list's rows a page at most, whatever pageSize asks; 0: as asked.
    int completed_page_cap = 0;
    // Past its last page the completed list is empty, not its last page again.
    bool completed_empty_past_end = false;
    std::map<int, SimCommentPage> comment_pages;
    // When not empty, every course id without a page of its own shows a few of these (drawn
    // by the id, so a page always reads the same), under a title made from the id.
    std::vector<std::string> comment_pool;
    std::vector<std::string> course_titles;  // the titles those pages draw from
    double minutes_per_read = 1;             // added by each progress read of a playing course
    double minutes_per_second = 0;           // added while a course plays, from its study start
    bool utf8 = false;                       // serve pages in UTF-8, declared in the page
    // The list pages' progress bars name the minutes done but no length, as a new portal
    // version might.
    bool progress_bar_changed = false;
    // The maker's announcement page at "/velmora/notice.html" (texts GBK).
    std::string product_announcement;
    std::string general_announcement;
    std::string newest_version;
    std::string cookie_domain;  // empty: the session cookie is host-only
};

// Reads a scenario from a JSON file (UTF-8); texts become GBK. Throws std::runtime_error
// with the reason when the file cannot be read or is not a scenario.
Scenario load_scenario(const std::string& path);

// Today's date in the portal's day (UTC+8) as the completed-courses page writes it
// ("2026-12-13").
std::string today_date();

}  // namespace velmora::sim

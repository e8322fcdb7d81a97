#pragma once
// Which of the courses a list shows go into the queue now, and what is remembered of courses
// across refills: those set aside because their opening failed (tried again after a while),
// those the portal counted in full but still lists (left for that portal day, and for good once
// that happened on two portal days: the portal wants something else done), a list read
// without a course row (believed only when a read some minutes later agrees), and different
// courses failing alike in a row (the portal's trouble, not theirs). State and decisions
// only: the engine reads the portal, keeps the timers and says the words.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "portal/portal_connection.h"
#include "portal/records.h"

namespace velmora {

class CourseSelection {
public:
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
    using Time = std::chrono::steady_clock::time_point;

    CourseSelection(SteadyClock now, std::chrono::milliseconds set_aside_for,
                    std::pair<std::chrono::milliseconds, std::chrono::milliseconds> empty_recheck);

    struct Selected {
        CourseList queue;  // the list's order; set-aside courses whose wait is over last
        std::vector<CourseEntry> newly_left;  // left for today, not said before
        int left_for_today = 0;
        // Left for good by what the record says of earlier runs, first seen listed now.
        std::vector<CourseEntry> newly_given_up;
    };
    // From a list the portal answered, on the portal day `today`.
    Selected select(const CourseList& list, const std::string& today);

    // A course whose opening failed three times waits `set_aside_for` after the others.
    void set_aside(const CourseEntry& course);
    std::vector<CourseEntry> set_aside_courses() const;
    // When the first of them has waited long enough.
    std::optional<Time> next_set_aside_try() const;

    // The portal counted the course in full on the portal day `today`: true when it now has on
    // two portal days, and the course is left for good.
    bool counted_full(const std::string& user_course_id, const std::string& today);
    // Where the portal days a course was counted in full on in earlier runs are looked up; unset:
    // this run's only.
    std::function<std::vector<std::string>(const std::string& user_course_id)> days_counted_full;

    // A list of this kind read without a course row: true when an earlier such read some
    // minutes before agrees; else it is remembered and waits for the read that will.
    bool believe_empty(CourseKind kind);
    void has_rows(CourseKind kind);
    // When the list of this kind was first read empty (now when it was not).
    Time empty_since(CourseKind kind) const;

    // A course's opening failed while the portal answered: true when different courses, three
    // or more, have now failed the same way in a row.
    bool failed_alike(const std::string& user_course_id, ReadOutcome outcome);
    size_t failing_alike() const { return failing_.ids.size(); }
    // A course opened: the row is over.
    void opened() { failing_ = {}; }
    // The courses of the row that were set aside on the way: back, in their order.
    CourseList take_back_failing();

private:
    struct Aside {
        CourseEntry course;
        Time since;
    };
    struct FailingRow {
        ReadOutcome outcome = ReadOutcome::answer;
        std::set<std::string> ids;
    };

    SteadyClock now_;
    std::chrono::milliseconds set_aside_for_;
    std::pair<std::chrono::milliseconds, std::chrono::milliseconds> recheck_;
    std::vector<Aside> aside_;
    struct CountedFull {
        std::string today;      // the last portal day this run saw it counted in full
        bool said = false;      // its listing since was said
        std::set<std::string> days;  // every portal day it was, this run's and the record's
        bool looked_up = false;      // the record's days are in `days`
    };
    CountedFull& full_days(const std::string& user_course_id);

    std::map<std::string, CountedFull> counted_full_;
    std::set<std::string> given_up_;  // left for good
    std::map<CourseKind, Time> empty_seen_;
    FailingRow failing_;
};

}  // namespace velmora

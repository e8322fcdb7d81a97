#pragma once
// The course lists of a run, and what the queue is filled from: the chosen list read (topped
// up from the portal when it runs short), a list without course rows believed only when a later
// read agrees, and the run switched to electives for good once no required course is left.
// It reads the portal and decides; the engine says what came of it.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "portal/portal_connection.h"
#include "portal/records.h"
#include "study/course_selection.h"

namespace velmora {

class CourseListsReader {
public:
    // A read, tried again after a new login when it found the login page.
    using Read = std::function<ReadOutcome(const std::function<ReadOutcome()>&)>;

    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    // `agreeing_for`: how long reads without a course row must agree before they are
    // believed against figures that do not confirm them.
    CourseListsReader(const PortalConnection& portal, CourseSelection& selection, SteadyClock now,
                      std::chrono::milliseconds agreeing_for)
        : portal_(portal), selection_(selection), now_(std::move(now)), agreeing_for_(agreeing_for) {}

    struct Refill {
        // Of the first read that failed, if one did; not_the_page too for a list without
        // courses that the portal's own figures contradict.
        ReadOutcome outcome = ReadOutcome::answer;
        std::optional<CourseList> queue;            // filled from a list that answered
        int left_for_today = 0;                     // courses that list left out for the day
        std::vector<CourseEntry> newly_left;        // … of which these for the first time
        // Read without course rows, not yet believed: the pass waits for a later read.
        std::optional<CourseKind> unconfirmed;
        bool switched_to_electives = false;
    };
    // `kind`: the list the run studies; `seed`: draws the seed of an elective top-up.
    Refill refill(CourseKind kind, const std::string& portal_day, const Read& read,
                  const std::function<unsigned()>& seed);

    // Where the titles of the last list with courses are kept across runs (GBK titles); unset:
    // in this run only.
    std::function<void(CourseKind, const std::vector<std::string>&)> keep_listed;
    std::function<std::optional<std::vector<std::string>>(CourseKind)> kept_listed;

    // How many unfinished courses the list of `kind` showed at its last read.
    size_t unfinished(CourseKind kind) const {
        return kind == CourseKind::required ? required_.size() : elective_.size();
    }

private:
    ReadOutcome read_list(CourseKind kind, const Read& read);
    bool believe_empty(CourseKind kind, Refill& refill, const Read& read);
    // The titles of the portal's completed list, read until every title `wanted` is among them
    // or to its end; none: it could not be. `outcome`: how the last page read went.
    std::optional<std::vector<std::string>> completed_titles(const Read& read,
                                                            const std::vector<std::string>& wanted,
                                                            ReadOutcome& outcome);
    void fill(const CourseList& list, const std::string& portal_day, Refill& refill);

    const PortalConnection& portal_;
    CourseSelection& selection_;
    SteadyClock now_;
    std::chrono::milliseconds agreeing_for_;
    CourseList required_;
    CourseList elective_;
    // The titles of the last read of each kind with courses.
    std::map<CourseKind, std::vector<std::string>> listed_before_;
    // A list of each kind read without courses since `since`; once a later read agreed it is
    // judged by the portal's figures from then on, never read as new again.
    struct EmptySpell {
        std::chrono::steady_clock::time_point since;
        bool rechecked = false;
    };
    std::map<CourseKind, EmptySpell> empty_since_;
};

}  // namespace velmora

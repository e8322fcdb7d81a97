#pragma once
// The course lists of a run, and what the queue is filled from: the chosen list read (topped
// up from the portal when it runs short), a list without course rows believed only when a later
// read agrees, and the run switched to electives for good once no required course is left.
// It reads the portal and decides; the engine says what came of it.

#include <functional>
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

    CourseListsReader(const PortalConnection& portal, CourseSelection& selection)
        : portal_(portal), selection_(selection) {}

    struct Refill {
        ReadOutcome outcome = ReadOutcome::answer;  // of the first read that failed, if one did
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

    // How many unfinished courses the list of `kind` showed at its last read.
    size_t unfinished(CourseKind kind) const {
        return kind == CourseKind::required ? required_.size() : elective_.size();
    }

private:
    ReadOutcome read_list(CourseKind kind, const Read& read);
    bool believe_empty(CourseKind kind, Refill& refill);
    void fill(const CourseList& list, const std::string& portal_day, Refill& refill);

    const PortalConnection& portal_;
    CourseSelection& selection_;
    CourseList required_;
    CourseList elective_;
};

}  // namespace velmora

#pragma once
// Whether a course list read without a course row is believed. A maintenance notice in the
// list's own table template looks just like a list with nothing left, and what an empty list
// sets off cannot be undone (the switch to electives, the enrolments, a run ended as done),
// while waiting costs minutes. So the portal's own figures judge it: the courses its last
// list showed must now be on its completed list, or a first read must find the plan met;
// else only reads that have agreed for a long time are believed. Pure: no portal, no clock.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct EmptyListFacts {
    // The titles the last read of this list with courses in it showed; none: no such read
    // in this run.
    std::optional<std::vector<std::string>> listed_before;
    // The titles on the portal's completed list, read in full; none: it could not be read.
    std::optional<std::vector<std::string>> completed;
    // The credit record's total hours done and planned; none: it could not be read.
    std::optional<double> hours_done, hours_planned;
    // How long reads of this list have found no course, every read since agreeing.
    std::chrono::milliseconds empty_for{0};
};

enum class EmptyListVerdict {
    believed,            // nothing is left of this list
    contradicted,        // the figures say otherwise: portal trouble, read again later
    figures_unreadable,  // the figures to judge it by cannot be read: read again later
};

struct EmptyListJudgement {
    EmptyListVerdict verdict = EmptyListVerdict::contradicted;
    std::vector<std::string> missing;  // listed before, yet not on the completed list
};

// `agreeing_for`: how long empty reads must agree before they are believed against figures
// that do not confirm them (a course the portal withdrew is on no completed list).
EmptyListJudgement judge_empty_list(const EmptyListFacts& facts,
                                    std::chrono::milliseconds agreeing_for);

}  // namespace velmora

#include "study/empty_list_judge.h"

#include <algorithm>

#include "base/numbers.h"
#include "portal/completed_courses.h"

namespace velmora {

EmptyListJudgement judge_empty_list(const EmptyListFacts& facts,
                                    std::chrono::milliseconds agreeing_for) {
    EmptyListJudgement judgement;
    // Without the figures nothing confirms the page, and nothing rules a notice out. The
    // completed list is asked only for the courses listed before.
    if (!facts.hours_done || (facts.listed_before && !facts.completed)) {
        judgement.verdict = EmptyListVerdict::figures_unreadable;
        return judgement;
    }
    bool confirmed = false;
    if (facts.listed_before) {
        for (const std::string& title : *facts.listed_before) {
            const bool done = std::any_of(
                facts.completed->begin(), facts.completed->end(),
                [&](const std::string& completed) { return same_title(title, completed); });
            if (!done) {
                judgement.missing.push_back(title);
            }
        }
        confirmed = judgement.missing.empty();
    } else {
        // Nothing listed before in this run: believed when the plan is met, where nothing
        // left is what the portal's record leads one to expect.
        confirmed = facts.hours_planned && *facts.hours_planned > 0 &&
                    reaches(*facts.hours_done, *facts.hours_planned);
    }
    if (confirmed || facts.empty_for >= agreeing_for) {
        judgement.verdict = EmptyListVerdict::believed;
    }
    return judgement;
}

}  // namespace velmora

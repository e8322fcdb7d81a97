#include "accounts/start_plan.h"

#include <algorithm>

#include "settings/supervisor_choices.h"

namespace velmora {

std::vector<PlannedStart> plan_starts(
    const std::vector<StartRow>& rows,
    std::optional<std::chrono::system_clock::time_point> last_waiting,
    std::optional<std::chrono::system_clock::time_point> last_start,
    std::chrono::system_clock::time_point now, StartGaps gaps, std::mt19937& random) {
    const long long low = gaps.shortest.count();
    const long long high = std::max(low, static_cast<long long>(gaps.longest.count()));
    const auto gap = [&] {
        return std::chrono::seconds(std::uniform_int_distribution<long long>(low, high)(random));
    };
    auto at = now;
    if (!last_waiting && last_start && *last_start + gaps.shortest > now) {
        at = *last_start + gap();
    }
    std::vector<PlannedStart> planned;
    for (size_t i = 0; i < rows.size(); ++i) {
        const StartRow& row = rows[i];
        if (!row.ticked || row.running || row.waiting) {
            continue;
        }
        if (last_waiting) {
            at = std::max(at, *last_waiting) + gap();
        }
        planned.push_back({static_cast<int>(i), at});
        last_waiting = at;
    }
    return planned;
}

StartRefusal start_refusal(const SupervisorChoices& choices, int running_copies, int max_copies) {
    if (!study_hours_readable(choices)) {
        return StartRefusal::study_hours;
    }
    if (running_copies >= max_copies) {
        return StartRefusal::copies_at_cap;
    }
    return StartRefusal::none;
}

}  // namespace velmora

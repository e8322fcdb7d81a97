#pragma once
// Which rows start and when. 开始所选 starts the ticked rows one by one, a random wait apart,
// so that the portal does not see many logins from one address at one moment; a row starts
// only with study hours that read, and while there is room for one more copy. Pure rules
// over the rows and a clock, so they are tested with a clock of the test's own.

#include <chrono>
#include <optional>
#include <random>
#include <vector>

namespace velmora {

struct SupervisorChoices;

// A row as 开始所选 sees it.
struct StartRow {
    bool ticked = false;
    bool running = false;
    bool waiting = false;  // planned already
};

struct PlannedStart {
    int row = 0;
    std::chrono::system_clock::time_point at;

    bool operator==(const PlannedStart&) const = default;
};

// The range of the random wait between two planned starts.
struct StartGaps {
    std::chrono::seconds shortest{30};
    std::chrono::seconds longest{120};  // taken as `shortest` when below it
};

// The starts 开始所选 adds: every ticked row that neither runs nor waits, in row order. The
// first at `now`; a gap after the last of the rows waiting already (`last_waiting`), if any;
// else a gap after the last start, if that was less than the shortest gap ago. Each next one
// a gap after the one before. The gaps are drawn from `random` in that order.
std::vector<PlannedStart> plan_starts(
    const std::vector<StartRow>& rows,
    std::optional<std::chrono::system_clock::time_point> last_waiting,
    std::optional<std::chrono::system_clock::time_point> last_start,
    std::chrono::system_clock::time_point now, StartGaps gaps, std::mt19937& random);

// Why a row does not start when asked, if it does not: its study hours do not read, or as
// many copies run as may.
enum class StartRefusal { none, study_hours, copies_at_cap };
StartRefusal start_refusal(const SupervisorChoices& choices, int running_copies, int max_copies);

}  // namespace velmora

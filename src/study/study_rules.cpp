/*
 * Decides from the clock's and the portal's counts whether a course is done, has no length or is
 * stalled, reading the length texts through leading_number.
 */
#include "study/study_rules.h"


#include "base/numbers.h"

namespace velmora {

bool done_by_clock(float clock_minutes, std::string_view length_minutes) {
    // For a length of 45 the clock has to reach 50.
    return reaches(static_cast<double>(clock_minutes) - 5, leading_number(length_minutes));
}

bool done_by_portal(std::string_view minutes_done, std::string_view length_minutes) {
    const double length = leading_number(length_minutes);
    return reaches(leading_number(minutes_done), length) && exceeds(length, 1);
}

bool has_no_length(std::string_view length_minutes) {
    return exceeds(1, leading_number(length_minutes));
}

bool login_stalled(float clock_minutes, double percent) {
    // The cast drops the fraction: 0.9 percent still counts as 0, 1.0 does not.
    return reaches(clock_minutes, 3) && static_cast<long long>(percent) == 0;
}

}  // namespace velmora

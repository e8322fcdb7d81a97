#include "study/study_rules.h"

#include <cmath>

#include "base/numbers.h"

namespace velmora {

std::string percent_text(std::string_view minutes_done, std::string_view length_minutes) {
    const double length = leading_number(length_minutes);
    if (length == 0) {
        return "0%";
    }
    const double percent = leading_number(minutes_done) / length * 100;
    return number_text(std::round(percent * 10) / 10) + "%";
}

bool done_by_clock(float clock_minutes, std::string_view length_minutes) {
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
    // The clock's minutes as the window shows them ("%.6g"), the percent's whole part.
    return reaches(leading_number(number_text(clock_minutes)), 3) &&
           static_cast<long long>(percent) == 0;
}

}  // namespace velmora

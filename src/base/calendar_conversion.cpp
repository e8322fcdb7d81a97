/*
 * Each call fills its own tm, so threads share no result buffer.
 */
#include "base/calendar.h"

namespace velmora {

std::tm utc_calendar(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

std::tm local_calendar(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

}  // namespace velmora

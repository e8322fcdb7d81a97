#include "base/calendar.h"

namespace velmora {

// The C library's thread-safe forms, Microsoft's: it has no gmtime_r.
std::tm utc_calendar(std::time_t t) {
    std::tm tm{};
    gmtime_s(&tm, &t);
    return tm;
}

std::tm local_calendar(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

}  // namespace velmora

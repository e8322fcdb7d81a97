/*
 * Turns moments into UTC text of whole seconds and back. Parsing narrows in steps: digits at their
 * fixed places, then separators and length, then calendar and clock ranges. A text failing any
 * step gives nullopt.
 */
#include "base/calendar.h"

#include <cstdio>

namespace velmora {

std::string iso_utc(std::chrono::system_clock::time_point t) {
    const std::tm tm = utc_calendar(std::chrono::system_clock::to_time_t(t));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

std::optional<std::chrono::system_clock::time_point> parse_iso_utc(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    const std::string copy(text);
    // Digits where the form has them: sscanf's %d would take a sign ("T-1:13").
    for (const size_t at : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) {
        if (at >= copy.size() || copy[at] < '0' || copy[at] > '9') {
            return std::nullopt;
        }
    }
    // The seventh conversion must read the Z; the size check then refuses anything after it.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) !=
            7 ||
        tail != 'Z' || copy.size() != 20) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(y), std::chrono::month(mo),
                                           std::chrono::day(d)};
    // Second 60 passes for a leap second: 23:59:60 becomes 00:00:00 of the next day.
    if (!date.ok() || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    return std::chrono::sys_days(date) + std::chrono::hours(h) + std::chrono::minutes(mi) +
           std::chrono::seconds(s);
}

}  // namespace velmora

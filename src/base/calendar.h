#pragma once
// The calendar of a moment, and moments written as "2026-12-14T08:13:20Z": the thread-safe
// forms of each platform (gmtime_r on POSIX, gmtime_s on Windows) behind one name.

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

std::tm utc_calendar(std::time_t t);
std::tm local_calendar(std::time_t t);

// "2026-12-14T08:13:20Z"; and back (nullopt for any other text).
std::string iso_utc(std::chrono::system_clock::time_point t);
std::optional<std::chrono::system_clock::time_point> parse_iso_utc(std::string_view text);

}  // namespace velmora

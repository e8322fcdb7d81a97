#pragma once
// The study clock's decisions and the figures it shows, as pure functions of the texts and
// numbers the engine holds.

#include <string>
#include <string_view>

namespace velmora {

inline constexpr float clock_step_minutes = 0.75f;
inline constexpr double total_hours_target = 83;
inline constexpr double daily_hours_limit = 5;

// The clock has counted five minutes beyond the length.
bool done_by_clock(float clock_minutes, std::string_view length_minutes);
// The portal has counted the whole length, and the length is above one minute.
bool done_by_portal(std::string_view minutes_done, std::string_view length_minutes);
// The course has no usable length (below one minute, empty or unreadable).
bool has_no_length(std::string_view length_minutes);
// Three clock minutes counted and not one percent by the portal: the portal lost the login.
bool login_stalled(float clock_minutes, double percent);

}  // namespace velmora

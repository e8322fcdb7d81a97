#pragma once
// The hours of the day a student studies ("08:00-22:00", or several: "08:30-11:30,14:00-
// 17:30"), on the portal's clock. Outside them the run rests: logged out, sending nothing.
// A window whose end is before its start runs across midnight ("22:00-02:00").

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class HoursOfDay {
public:
    using Time = std::chrono::system_clock::time_point;

    // Any hour of the day: no window set.
    HoursOfDay() = default;

    // "HH:MM-HH:MM[,...]", a time may carry seconds ("08:00:30"), "24:00" ends at midnight;
    // blanks around the parts are ignored. An empty text is any hour. Nullopt for anything
    // else, a window of no length included.
    static std::optional<HoursOfDay> parse(std::string_view text);

    bool any_hour() const { return windows_.empty() && !never_; }
    // No hour at all: what two sets of hours that never meet leave.
    bool never() const { return never_; }
    // As parse() reads it back, without blanks ("08:00-22:00,14:00:30-17:30"); empty for any hour.
    std::string text() const;

    // All on the portal's clock, `utc_offset` ahead of UTC.
    bool open_at(Time t, std::chrono::minutes utc_offset) const;
    // `t` itself while a window is open; else when the next one opens (a year on for never).
    Time next_opening(Time t, std::chrono::minutes utc_offset) const;
    // While a window is open: when studying must stop (adjoining windows count as one);
    // nullopt for any hour or when none is open.
    std::optional<Time> closing(Time t, std::chrono::minutes utc_offset) const;

    // Each window opened `after_opening` later and closed `before_closing` earlier, so copies
    // of the program do not all log in and out at the same second. A window keeps at least
    // half its length; where two windows adjoin, the joint stays where it is.
    HoursOfDay narrowed(std::chrono::seconds after_opening,
                          std::chrono::seconds before_closing) const;

    // The hours both allow: a rule of its own narrowing the study hours ("20:00-24:00" for
    // a kind of course). Windows that meet at midnight are one window across it.
    HoursOfDay intersected(const HoursOfDay& other) const;

    bool operator==(const HoursOfDay&) const = default;

private:
    struct Window {
        int start = 0;  // seconds since the portal's midnight
        int end = 0;    // before start: the next day's
        bool operator==(const Window&) const = default;
    };
    std::vector<Window> windows_;
    bool never_ = false;
};

// A moment as the portal's clock shows it: "08:00", or "08:00:30" when it has seconds; with
// the word for "tomorrow" before it when it is on the portal's day after `now`, the month and
// day when later (GBK; the words are in the .cpp).
std::string portal_clock_text(HoursOfDay::Time t, HoursOfDay::Time now,
                              std::chrono::minutes utc_offset);

// The portal's next midnight after `t`.
HoursOfDay::Time next_portal_midnight(HoursOfDay::Time t, std::chrono::minutes utc_offset);

}  // namespace velmora

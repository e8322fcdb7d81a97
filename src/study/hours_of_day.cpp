/*
 * Keeps a set of daily windows, in seconds of the portal's day, and answers when they are open,
 * when the next one opens and when an open stretch closes. A moment is shifted by the UTC offset
 * into a day number and a second of that day, compared with the windows, and shifted back. Windows
 * include their start and exclude their end; one whose end is not after its start runs across
 * midnight. An empty window list means any hour unless never_ is set, so the list alone does not
 * tell the two apart.
 */
#include "study/hours_of_day.h"

#include <algorithm>
#include <cstdio>

namespace velmora {
namespace {

using std::chrono::seconds;
constexpr int day_seconds = 24 * 3600;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// "HH:MM" or "HH:MM:SS" as seconds of the day, 24:00 included; -1 otherwise.
int clock_seconds(std::string_view s) {
    s = trimmed(s);
    // The hour may have one digit, the later parts need two: "8:05" is 8 * 3600 + 5 * 60 = 29100,
    // while "8:5" gives -1. A third digit is left unread and then fails the colon test.
    int parts[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    while (count < 3) {
        int digits = 0;
        int value = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 2) {
            value = value * 10 + (s[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || (count > 0 && digits != 2)) {
            return -1;
        }
        parts[count++] = value;
        if (i == s.size()) {
            break;
        }
        if (s[i] != ':') {
            return -1;
        }
        ++i;
    }
    if (i != s.size() || count < 2 || parts[1] > 59 || parts[2] > 59) {
        return -1;
    }
    // 24:00 gives 86400 and passes; 24:00:01 gives 86401 and does not.
    const int total = parts[0] * 3600 + parts[1] * 60 + parts[2];
    return total <= day_seconds ? total : -1;
}

// Seconds are written only when they are not zero: 50430 gives "14:00:30", and 86400 gives
// "24:00", which parse() takes back as an end.
std::string clock_text(int s) {
    char out[16];
    if (s % 60 != 0) {
        std::snprintf(out, sizeof out, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(out, sizeof out, "%02d:%02d", s / 3600, s / 60 % 60);
    }
    return out;
}

// Seconds since the epoch on the portal's clock, split into its day and the second of it.
struct PortalMoment {
    long long day;
    int second;
};

PortalMoment portal_moment(HoursOfDay::Time t, std::chrono::minutes utc_offset) {
    const long long local = std::chrono::floor<seconds>(t.time_since_epoch() + utc_offset).count();
    long long day = local / day_seconds;
    long long second = local % day_seconds;
    // Division rounds towards zero: a local second of -1 gives day 0 and remainder -1, corrected
    // here to day -1, second 86399.
    if (second < 0) {
        second += day_seconds;
        --day;
    }
    return {day, static_cast<int>(second)};
}

// The inverse of portal_moment(). A second of 86400 lands on the next day's midnight, which is how
// a window ending at 24:00 gets its closing time.
HoursOfDay::Time time_of(long long day, long long second, std::chrono::minutes utc_offset) {
    return HoursOfDay::Time(seconds(day * day_seconds + second)) - utc_offset;
}

}  // namespace

std::optional<HoursOfDay> HoursOfDay::parse(std::string_view text) {
    HoursOfDay result;
    bool whole_day = false;
    if (trimmed(text).empty()) {
        return result;
    }
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        const size_t dash = part.find('-');
        if (dash == std::string_view::npos) {
            return std::nullopt;
        }
        const int start = clock_seconds(part.substr(0, dash));
        int end = clock_seconds(part.substr(dash + 1));
        // 24:00 can end a window but not begin one.
        if (start < 0 || end < 0 || start == day_seconds) {
            return std::nullopt;
        }
        if (start == 0 && end == day_seconds) {
            whole_day = true;  // "00:00-24:00": any hour
        } else if (start == end % day_seconds) {
            return std::nullopt;  // a window of no length is a slip, not a whole day
        }
        result.windows_.push_back({start, end});
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    // The whole day swallows the other windows, but only after each of them has parsed:
    // "00:00-24:00,x" is still refused.
    return whole_day ? HoursOfDay() : result;
}

HoursOfDay HoursOfDay::narrowed(std::chrono::seconds after_opening,
                                   std::chrono::seconds before_closing) const {
    HoursOfDay result;
    result.never_ = never_;
    for (const Window& w : windows_) {
        // Taking 1 off before the remainder and adding it after gives lengths of 1 to 86400, and
        // the added day copes with an end before the start: 22:00-02:00 is 7200 - 79200 + 86399 =
        // 14399, plus 1 gives 14400.
        const int length = (w.end - w.start + day_seconds - 1) % day_seconds + 1;
        const auto adjoins = [&](auto&& joint) {
            return std::any_of(windows_.begin(), windows_.end(), joint);
        };
        // Neither side moves at a joint, or 08:00-12:00,12:00-18:00 would get a gap at noon. The
        // remainder lets an end of 24:00 meet a start of 00:00.
        const bool joined_before =
            adjoins([&](const Window& v) { return v.end % day_seconds == w.start; });
        const bool joined_after =
            adjoins([&](const Window& v) { return v.start == w.end % day_seconds; });
        // Each side gives up at most a quarter, which leaves at least half: a window of one hour
        // moves by 900 s a side, however much was asked.
        const int quarter = length / 4;
        const int later = joined_before ? 0 : std::min<long long>(after_opening.count(), quarter);
        const int earlier = joined_after ? 0 : std::min<long long>(before_closing.count(), quarter);
        Window n;
        // A start pushed past midnight wraps: 23:50 plus 20 minutes is 87000, so 600 of the next
        // day.
        n.start = (w.start + std::max(0, later)) % day_seconds;
        n.end = w.end - std::max(0, earlier);
        // An end pulled back over midnight belongs to the evening before: 00:10 less 20 minutes is
        // -600, so 85800.
        if (n.end < 0) {
            n.end += day_seconds;
        }
        result.windows_.push_back(n);
    }
    return result;
}

HoursOfDay HoursOfDay::intersected(const HoursOfDay& other) const {
    // Never and any hour are settled first: both have an empty window list and would yield no
    // spans below.
    if (never_ || other.any_hour()) {
        return *this;
    }
    if (other.never_ || any_hour()) {
        return other;
    }
    // As spans of one portal day, [start, end); a window across midnight is two.
    using Span = std::pair<int, int>;
    const auto spans = [](const std::vector<Window>& windows) {
        std::vector<Span> out;
        for (const Window& w : windows) {
            if (w.start < w.end) {
                out.emplace_back(w.start, w.end);
            } else {
                out.emplace_back(w.start, day_seconds);
                if (w.end > 0) {
                    out.emplace_back(0, w.end);
                }
            }
        }
        return out;
    };
    std::vector<Span> both;
    for (const Span& a : spans(windows_)) {
        for (const Span& b : spans(other.windows_)) {
            // Strict, so windows that only touch share nothing: 08:00-12:00 and 12:00-18:00 leave
            // no hours.
            if (std::max(a.first, b.first) < std::min(a.second, b.second)) {
                both.emplace_back(std::max(a.first, b.first), std::min(a.second, b.second));
            }
        }
    }
    HoursOfDay result;
    if (both.empty()) {
        result.never_ = true;
        return result;
    }
    // Sorted by start, so a span need only be compared with the last merged one. Touching spans
    // are joined as well as overlapping ones.
    std::sort(both.begin(), both.end());
    std::vector<Span> merged;
    for (const Span& span : both) {
        if (!merged.empty() && span.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, span.second);
        } else {
            merged.push_back(span);
        }
    }
    if (merged.size() == 1 && merged.front() == Span{0, day_seconds}) {
        return result;  // the whole day: any hour
    }
    // The evening's span and the morning's after midnight are one window across it.
    if (merged.size() > 1 && merged.front().first == 0 && merged.back().second == day_seconds) {
        // With 22:00-02:00 and 20:00-03:00 the merged spans are (0, 7200) and (79200, 86400). The
        // last takes 7200 as its end, below its start, and the first is dropped.
        merged.back().second = merged.front().second;
        merged.erase(merged.begin());
    }
    for (const Span& span : merged) {
        result.windows_.push_back({span.first, span.second});
    }
    return result;
}

std::string HoursOfDay::text() const {
    std::string out;
    for (const Window& w : windows_) {
        out += (out.empty() ? "" : ",") + clock_text(w.start) + "-" + clock_text(w.end);
    }
    return out;
}

// With 08:00-22:00 this is true at 08:00:00 and false at 22:00:00. Across midnight either side
// will do: 22:00-02:00 takes a second from 79200 on or one below 7200.
bool HoursOfDay::open_at(Time t, std::chrono::minutes utc_offset) const {
    if (windows_.empty()) {
        return !never_;
    }
    const int s = portal_moment(t, utc_offset).second;
    return std::any_of(windows_.begin(), windows_.end(), [s](const Window& w) {
        return w.start < w.end ? s >= w.start && s < w.end : s >= w.start || s < w.end;
    });
}

HoursOfDay::Time HoursOfDay::next_opening(Time t, std::chrono::minutes utc_offset) const {
    if (open_at(t, utc_offset)) {
        return t;
    }
    // Past this point windows_ is not empty, so `first` gets a value in the loop.
    if (never_) {
        return t + std::chrono::days(365);
    }
    const PortalMoment now = portal_moment(t, utc_offset);
    std::optional<Time> first;
    for (const Window& w : windows_) {
        // Today's start if it is still to come, else tomorrow's.
        const long long day = w.start > now.second ? now.day : now.day + 1;
        // At 12:00 with 08:00-11:30,14:00-17:30 the first window gives tomorrow 08:00 and the
        // second today 14:00; the earlier wins.
        const Time at = time_of(day, w.start, utc_offset);
        if (!first || at < *first) {
            first = at;
        }
    }
    return *first;
}

std::optional<HoursOfDay::Time> HoursOfDay::closing(Time t,
                                                        std::chrono::minutes utc_offset) const {
    if (windows_.empty() || !open_at(t, utc_offset)) {
        return std::nullopt;
    }
    // The end of an open window; when another window is open at that moment, its end, and so
    // on (at most once round the windows, else they cover the whole day).
    Time at = t;
    // With 08:00-12:00,12:00-18:00 at 09:00 the first round gives 12:00, where the second window
    // is open, and the next gives 18:00, where none is.
    for (size_t round = 0; round <= windows_.size(); ++round) {
        const PortalMoment now = portal_moment(at, utc_offset);
        std::optional<Time> end;
        for (const Window& w : windows_) {
            const bool inside = w.start < w.end ? now.second >= w.start && now.second < w.end
                                                : now.second >= w.start || now.second < w.end;
            if (!inside) {
                continue;
            }
            // Across midnight the day of the end depends on the side: for 22:00-02:00 it is
            // tomorrow at 23:00 but today at 01:00.
            const long long day = w.start < w.end || now.second < w.end ? now.day : now.day + 1;
            const Time candidate = time_of(day, w.end, utc_offset);
            if (!end || candidate > *end) {
                end = candidate;
            }
        }
        // `end` is set, because a round starts only with a window open at `at`. Ends are
        // exclusive, so each round moves forward.
        at = *end;
        if (!open_at(at, utc_offset)) {
            return at;
        }
    }
    return std::nullopt;  // open round the clock
}

// Days are compared on the portal's clock, so at 23:59 a moment one minute on is already
// tomorrow's. A moment on an earlier day is shown like one of today, by its time alone.
std::string portal_clock_text(HoursOfDay::Time t, HoursOfDay::Time now,
                              std::chrono::minutes utc_offset) {
    const PortalMoment at = portal_moment(t, utc_offset);
    const PortalMoment today = portal_moment(now, utc_offset);
    if (at.day <= today.day) {
        return clock_text(at.second);
    }
    if (at.day == today.day + 1) {
        return "明天" + clock_text(at.second);
    }
    // at.day already includes the offset, so it converts to a calendar date as it is.
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(at.day))};
    return std::to_string(static_cast<unsigned>(date.month())) + "月" +
           std::to_string(static_cast<unsigned>(date.day())) + "日" + clock_text(at.second);
}

// At midnight exactly this gives the midnight a whole day later, so the result is later than `t`.
HoursOfDay::Time next_portal_midnight(HoursOfDay::Time t, std::chrono::minutes utc_offset) {
    return time_of(portal_moment(t, utc_offset).day + 1, 0, utc_offset);
}

}  // namespace velmora

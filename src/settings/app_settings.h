#pragma once
// velmora.ini in the data folder (UTF-8): the values that would otherwise be built in.
// Every key is optional; an unknown section or key, or a line that is neither, stops the
// program with a message naming the file and the line.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "push/push_settings.h"
#include "settings/saved_accounts.h"
#include "study/hours_of_day.h"

namespace velmora {

struct AppSettings {
    std::string builtin_host;          // [portal] builtin_host: host, optionally ":port"
    std::string login_field_key;       // [portal] login_field_key
    std::string notice_connection;     // [notice] connection: ODBC; empty = local SQLite
    std::string download_address;      // [notice] download_address
    std::string announcement_address;  // [announcement] address
    PasswordEncoding
        password_encoding;  // [accounts] password_mask (0-255), password_key (6 digits)
    // [portal] time_zone: the portal's offset from UTC ("+08:00"); its day is "today".
    std::chrono::minutes portal_utc_offset{8 * 60};
    // [portal] give_up_minutes: how long the headless assistant waits for an unreachable
    // portal before it ends (decimal minutes).
    std::chrono::milliseconds give_up_after{std::chrono::minutes(30)};
    // [window] notifications: on (desktop notifications of finished courses, reached targets,
    // a refused login, a coming power-off, an unreachable portal) or off.
    bool notifications = true;
    // [accounts] max_copies: how many accounts the supervisor window runs at once (1-1000).
    int max_copies = 10;
    // [accounts] start_gap_seconds: the supervisor starts the chosen rows one by one, a random
    // wait in this range apart ("30-120"; "0" starts them together).
    std::chrono::seconds start_gap_min{30};
    std::chrono::seconds start_gap_max{120};
    // [study] hours: the hours of the day every account studies in, on the portal's clock
    // ("08:00-22:00", several joined by commas); empty: any hour.
    HoursOfDay study_hours;
    // [study] opening_spread_minutes, closing_spread_minutes: each copy begins at a moment of
    // its own up to this long after the study hours open, and ends up to this long before
    // they close (decimal minutes, 0-60).
    std::chrono::seconds opening_spread{std::chrono::minutes(10)};
    std::chrono::seconds closing_spread{std::chrono::minutes(5)};
    // [study] empty_list_recheck_minutes: a course list read without a course is read again
    // this much later ("3-5", decimal minutes) before the run switches, enrols or ends on it.
    std::chrono::milliseconds empty_list_recheck_min{std::chrono::minutes(3)};
    std::chrono::milliseconds empty_list_recheck_max{std::chrono::minutes(5)};
    // [push]: where notices go and which (see push_notice.h).
    PushSettings push;
    // [window] skin: empty for the built-in skin, "none", or a style sheet file (UTF-8 name;
    // relative to the data folder).
    std::string skin;
    // [portal] stall_seconds: a transfer that moves no byte for this long ends (1-600).
    std::chrono::seconds stall_timeout{60};
    // [portal] request_seconds: every request ends by then, redirects included (1-3600).
    std::chrono::seconds request_timeout{60};
    // [portal] retry_seconds: the waits before the first tries again while the portal does
    // not answer ("10 30 60"), each at least a second; after them, the last again.
    std::vector<std::chrono::milliseconds> retry_delays = {
        std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::seconds(60)};
};

// "+08:00", "+8", "UTC+8", "-05:30" as minutes east of UTC; nullopt when not such a text.
std::optional<std::chrono::minutes> parse_utc_offset(const std::string& text);

AppSettings default_app_settings();

// A value of velmora.ini as written after its "=": blanks around it trimmed, a ";" after a
// blank starting a comment. A value in double quotes is taken as it stands between them
// ("" for one double quote), ";" and blanks included; nullopt when its closing quote is
// missing. setting_text() writes a value so that it reads back the same.
std::optional<std::string> setting_value(const std::string& text);
std::string setting_text(const std::string& value);

class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One key of velmora.ini: where it is, its default as the README's example writes it, and how
// its value is checked and taken. The parser, the manual page's key list and the README's
// example follow this table (a test holds them to it).
struct SettingRow {
    const char* section;
    const char* key;
    const char* default_text;
    // Takes the value; returns what is wrong with it, or "" when it was taken.
    std::string (*take)(const std::string& value, AppSettings& settings);
};
const std::vector<SettingRow>& setting_rows();

// Reads velmora.ini from the folder; a missing file gives the defaults. A file that holds a
// push secret and that other users may read is warned of.
AppSettings load_app_settings(const std::filesystem::path& data_dir);

// Writes the [push] keys into velmora.ini (the other lines stay) and makes the file 0600:
// it holds keys and a mail password. False when it cannot be written.
bool save_push_settings(const std::filesystem::path& data_dir, const PushSettings& push);

}  // namespace velmora

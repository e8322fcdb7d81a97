/*
 * Turns the text of velmora.ini into an AppSettings and writes the push part back. Loading starts
 * from the defaults, cuts each line into section, key and value, and hands the value to the
 * matching row of one table, whose function checks and stores it. The first bad line ends the load
 * with a SettingsError. Saving goes the other way: each value is quoted where needed, so that the
 * same reader gets it back unchanged. The small parsers at the top are shared by the table's rows
 * and by the line reader.
 */
#include "settings/app_settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/path_text.h"
#include "base/files.h"
#include "base/log.h"
#include "base/numbers.h"
#include "portal/portal_connection.h"
#include "settings/profile_file.h"
#include "web/login_cipher.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

// Strips blanks and tabs only; a carriage return is not touched here, so load_app_settings removes
// it first. Text of blanks alone gives an empty string, which also keeps npos out of the substr
// below.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Works on the magnitude first and applies the sign last, to hours and minutes together:
// "UTC-5:30" loses its prefix, gives 5 and 30, and returns -(5 * 60 + 30) = -330.
std::optional<std::chrono::minutes> parse_utc_offset(const std::string& text) {
    std::string t = trimmed(text);
    // The prefix must be in capitals, and the rest is not trimmed again: "UTC+8" passes, "UTC +8"
    // fails the sign test below because it now starts with a blank.
    if (t.starts_with("UTC") || t.starts_with("GMT")) {
        t = t.substr(3);
    }
    // The sign is required, so "8" and a bare "UTC" are both refused. The empty test comes first
    // because t[0] is read right after it.
    if (t.empty() || (t[0] != '+' && t[0] != '-')) {
        return std::nullopt;
    }
    const int sign = t[0] == '-' ? -1 : 1;
    int hours = 0;
    int minutes = 0;
    const std::string rest = t.substr(1);
    const size_t colon = rest.find(':');
    const std::string hour_part = rest.substr(0, colon);
    // Without a colon the whole rest is the hour and the minutes are zero, so "+8" is 480 minutes.
    // "+0830" is refused, as its hour part has four digits.
    const std::string minute_part = colon == std::string::npos ? "0" : rest.substr(colon + 1);
    // Besides refusing signs and letters, this keeps std::stoi from throwing: it gets one or two
    // digits, never an empty or overlong text. "+8:" fails here on its empty minute part.
    auto digits = [](const std::string& d, size_t max) {
        return !d.empty() && d.size() <= max &&
               d.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(hour_part, 2) || !digits(minute_part, 2)) {
        return std::nullopt;
    }
    hours = std::stoi(hour_part);
    minutes = std::stoi(minute_part);
    if (hours > 14 || minutes > 59) {
        return std::nullopt;
    }
    return std::chrono::minutes(sign * (hours * 60 + minutes));
}

// The first character after the blanks decides between two grammars: a double quote starts the
// quoted form, where the closing quote ends the value, and anything else is plain text up to a
// comment.
std::optional<std::string> setting_value(const std::string& text) {
    const std::string t = trimmed(text);
    if (t.starts_with('"')) {
        // Quoted: the text as written, "" standing for one double quote; a comment may follow.
        std::string value;
        for (size_t i = 1; i < t.size(); ++i) {
            if (t[i] != '"') {
                value += t[i];
            } else if (i + 1 < t.size() && t[i + 1] == '"') {
                // A doubled quote adds one quote and skips its twin, so that the twin is not taken
                // for the closing one: "a""b" in the file becomes a"b.
                value += '"';
                ++i;
            } else {
                // After the closing quote only a comment may follow, with or without a blank
                // before it, and here "#" starts one too. Other text, as in "a"b, makes the whole
                // value invalid.
                const std::string rest = trimmed(t.substr(i + 1));
                if (!rest.empty() && rest[0] != ';' && rest[0] != '#') {
                    return std::nullopt;
                }
                return value;
            }
        }
        return std::nullopt;
    }
    // A ";" after a blank starts a comment, as in the README's example.
    std::string raw = t;
    // A semicolon with no blank before it belongs to the value, so "a;b ; c" gives "a;b". The
    // search goes on past such semicolons until it finds one that starts a comment. A "#" has no
    // special meaning in a plain value.
    for (size_t at = raw.find(';'); at != std::string::npos; at = raw.find(';', at + 1)) {
        if (at > 0 && (raw[at - 1] == ' ' || raw[at - 1] == '\t')) {
            raw.resize(at);
            break;
        }
    }
    return trimmed(raw);
}

// Keeps the value bare when setting_value would read it back as it is, which includes the empty
// value. A comment sign, a quote or a blank at either end forces quotes, with inner quotes
// doubled: a"b ;c is written as "a""b ;c".
std::string setting_text(const std::string& value) {
    const bool plain = value.find_first_of(";#\"") == std::string::npos &&
                       trimmed(value) == value;
    if (plain) {
        return value;
    }
    std::string quoted = "\"";
    for (const char c : value) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// Only the fields without a default in the struct are filled here. The table's default_text is
// never applied by the loader, so a changed default has to be changed both there and here or in
// the struct.
AppSettings default_app_settings() {
    AppSettings s;
    s.builtin_host = default_builtin_portal_host;
    s.login_field_key = default_login_field_key;
    s.download_address = "http://www.velmora.example/download.html";
    s.announcement_address = "http://www.velmora.example/notice.html";
    return s;
}

namespace {

// A web address (http or https), or empty for none.
std::string web_address(const std::string& value, std::string& into, bool required = false) {
    // Only the scheme is checked, in lower case. An empty value is accepted unless the address is
    // required, and a refused one leaves `into` as it was.
    if ((value.empty() && !required) || value.starts_with("http://") ||
        value.starts_with("https://")) {
        into = value;
        return {};
    }
    return "an http:// or https:// address is needed";
}

// The digit test is what refuses "-5", "1.5" and "60s", whatever leading_number makes of them.
// Both limits are included.
bool whole_number(const std::string& value, double low, double high) {
    const double n = leading_number(value);
    return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
           n >= low && n <= high;
}

// Decimal minutes from 0 to `most`.
std::optional<std::chrono::milliseconds> decimal_minutes(const std::string& text, double most) {
    const std::string v = trimmed(text);
    const double minutes = leading_number(v);
    // No lower limit is tested because a minus sign is already refused as a character.
    if (v.empty() || v.find_first_not_of("0123456789.") != std::string::npos || minutes > most) {
        return std::nullopt;
    }
    // The product is cut to whole milliseconds: "2.5" gives 150000.
    return std::chrono::milliseconds(static_cast<long long>(minutes * 60000));
}

}  // namespace

// Built once, on the first call, and shared afterwards. The functions capture nothing, so they fit
// the plain function pointer in SettingRow. Each one stores only after its check has passed, and
// its message carries no file or line, since load_app_settings puts those in front. A new [push]
// key also needs an entry in save_push_settings.
const std::vector<SettingRow>& setting_rows() {
    using S = AppSettings;
    static const std::vector<SettingRow> rows = {
        {"portal", "builtin_host", "www.cadre-portal.example",
         [](const std::string& v, S& s) -> std::string {
             if (v.empty() || v.find_first_of("/ ?#") != std::string::npos) {
                 return "builtin_host is a host name, optionally with :port";
             }
             s.builtin_host = v;
             return {};
         }},
        {"portal", "login_field_key", "9075310864297531",
         [](const std::string& v, S& s) -> std::string {
             // The size is counted in bytes of UTF-8, so a character outside ASCII counts as more
             // than one.
             if (v.size() != 16 && v.size() != 24 && v.size() != 32) {
                 return "login_field_key must have 16, 24 or 32 characters";
             }
             s.login_field_key = v;
             return {};
         }},
        {"portal", "time_zone", "+08:00",
         [](const std::string& v, S& s) -> std::string {
             const auto offset = parse_utc_offset(v);
             if (!offset) {
                 return "time_zone is an offset from UTC such as +08:00";
             }
             s.portal_utc_offset = *offset;
             return {};
         }},
        {"portal", "give_up_minutes", "30",
         [](const std::string& v, S& s) -> std::string {
             // Fractions are allowed, so "0.5" is stored as 30000 milliseconds. The upper limit of
             // 10080 minutes is seven days.
             const double minutes = leading_number(v);
             if (v.empty() || v.find_first_not_of("0123456789.") != std::string::npos ||
                 minutes > 10080) {
                 return "give_up_minutes is a number of minutes from 0 to 10080";
             }
             s.give_up_after = std::chrono::milliseconds(static_cast<long long>(minutes * 60000));
             return {};
         }},
        {"portal", "stall_seconds", "60",
         [](const std::string& v, S& s) -> std::string {
             if (!whole_number(v, 1, 600)) {
                 return "stall_seconds is a whole number of seconds from 1 to 600";
             }
             s.stall_timeout = std::chrono::seconds(static_cast<long long>(leading_number(v)));
             return {};
         }},
        {"portal", "request_seconds", "60",
         [](const std::string& v, S& s) -> std::string {
             if (!whole_number(v, 1, 3600)) {
                 return "request_seconds is a whole number of seconds from 1 to 3600";
             }
             s.request_timeout = std::chrono::seconds(static_cast<long long>(leading_number(v)));
             return {};
         }},
        {"portal", "retry_seconds", "10 30 60",
         [](const std::string& v, S& s) -> std::string {
             std::vector<std::chrono::milliseconds> delays;
             std::istringstream words(v);
             for (std::string word; words >> word;) {
                 const double seconds = leading_number(word);
                 // Under a second the portal would be asked again at once, and 0 never.
                 if (word.find_first_not_of("0123456789.") != std::string::npos || seconds < 1 ||
                     seconds > 3600) {
                     // One bad word empties the list, so the test below refuses it in the same way
                     // as a value with no words at all. Good words before it are dropped too: "10
                     // x 60" sets nothing.
                     delays.clear();
                     break;
                 }
                 delays.emplace_back(static_cast<long long>(seconds * 1000));
             }
             if (delays.empty() || delays.size() > 10) {
                 return "retry_seconds is a list of up to 10 waits of 1 to 3600 seconds, such as "
                        "10 30 60";
             }
             // Replaces the default waits as a whole, it does not add to them: "5 20" leaves two
             // waits, 5000 and 20000 milliseconds.
             s.retry_delays = delays;
             return {};
         }},
        {"notice", "connection", "",
         [](const std::string& v, S& s) -> std::string {
             s.notice_connection = v;
             return {};
         }},
        {"notice", "download_address", "http://www.velmora.example/download.html",
         [](const std::string& v, S& s) -> std::string {
             // The file is UTF-8 but this field is held in GBK, as is the announcement address
             // below; the push addresses stay in UTF-8.
             s.download_address = utf8_to_gbk(v);
             return {};
         }},
        {"announcement", "address", "http://www.velmora.example/notice.html",
         [](const std::string& v, S& s) -> std::string {
             s.announcement_address = utf8_to_gbk(v);
             return {};
         }},
        {"window", "notifications", "on",
         [](const std::string& v, S& s) -> std::string {
             if (v != "on" && v != "off") {
                 return "notifications is on or off";
             }
             s.notifications = v == "on";
             return {};
         }},
        {"window", "skin", "",
         [](const std::string& v, S& s) -> std::string {
             s.skin = v;
             return {};
         }},
        {"accounts", "max_copies", "10",
         [](const std::string& v, S& s) -> std::string {
             if (!whole_number(v, 1, 1000)) {
                 return "max_copies is a whole number from 1 to 1000";
             }
             s.max_copies = static_cast<int>(leading_number(v));
             return {};
         }},
        {"accounts", "start_gap_seconds", "30-120",
         [](const std::string& v, S& s) -> std::string {
             // With no dash, substr takes the whole text and high repeats low, so "45" means
             // exactly 45 seconds. Blanks around the dash are refused, because whole_number
             // accepts digits only.
             const size_t dash = v.find('-');
             const std::string low = v.substr(0, dash);
             const std::string high = dash == std::string::npos ? low : v.substr(dash + 1);
             if (!whole_number(low, 0, 86400) || !whole_number(high, 0, 86400) ||
                 leading_number(low) > leading_number(high)) {
                 return "start_gap_seconds is a range of seconds such as 30-120, or one number";
             }
             s.start_gap_min = std::chrono::seconds(static_cast<long long>(leading_number(low)));
             s.start_gap_max = std::chrono::seconds(static_cast<long long>(leading_number(high)));
             return {};
         }},
        {"accounts", "password_mask", "0x6B",
         [](const std::string& v, S& s) -> std::string {
             char* end = nullptr;
             // Base 0 lets the prefix choose the notation: "0x6B" and "107" are the same mask,
             // while "010" is octal and gives 8. The test of *end refuses trailing text, and a
             // number too large for long is clamped by strtol and then fails the range test.
             const long mask = std::strtol(v.c_str(), &end, 0);
             if (v.empty() || *end != '\0' || mask < 0 || mask > 255) {
                 return "password_mask must be a number from 0 to 255";
             }
             s.password_encoding.mask = static_cast<unsigned char>(mask);
             return {};
         }},
        {"accounts", "password_key", "520131",
         [](const std::string& v, S& s) -> std::string {
             if (v.size() != 6 || v.find_first_not_of("0123456789") != std::string::npos) {
                 return "password_key must be six digits";
             }
             // Kept as text, so leading zeros survive.
             s.password_encoding.key = v;
             return {};
         }},
        {"push", "webhook", "", [](const std::string& v, S& s) { return web_address(v, s.push.webhook); }},
        {"push", "ntfy", "", [](const std::string& v, S& s) { return web_address(v, s.push.ntfy); }},
        {"push", "bark", "", [](const std::string& v, S& s) { return web_address(v, s.push.bark); }},
        {"push", "serverchan", "",
         [](const std::string& v, S& s) -> std::string {
             // These characters have a meaning in an address, so pasting the whole send address
             // instead of the key is refused.
             if (v.find_first_of("/?#& \t") != std::string::npos) {
                 return "serverchan is the SendKey alone";
             }
             s.push.serverchan = v;
             return {};
         }},
        {"push", "serverchan_url", "https://sctapi.ftqq.com",
         [](const std::string& v, S& s) { return web_address(v, s.push.serverchan_url, true); }},
        {"push", "pushplus", "",
         [](const std::string& v, S& s) -> std::string {
             s.push.pushplus = v;
             return {};
         }},
        {"push", "pushplus_url", "https://www.pushplus.plus/send",
         [](const std::string& v, S& s) { return web_address(v, s.push.pushplus_url, true); }},
        {"push", "smtp", "",
         [](const std::string& v, S& s) -> std::string {
             if (!v.empty() && !v.starts_with("smtp://") && !v.starts_with("smtps://")) {
                 return "smtp is smtp://host:port (STARTTLS) or smtps://host:port";
             }
             s.push.smtp = v;
             return {};
         }},
        {"push", "smtp_user", "",
         [](const std::string& v, S& s) -> std::string {
             s.push.smtp_user = v;
             return {};
         }},
        {"push", "smtp_password", "",
         [](const std::string& v, S& s) -> std::string {
             s.push.smtp_password = v;
             return {};
         }},
        {"push", "mail_from", "",
         [](const std::string& v, S& s) -> std::string {
             s.push.mail_from = v;
             return {};
         }},
        {"push", "mail_to", "",
         [](const std::string& v, S& s) -> std::string {
             s.push.mail_to = v;
             return {};
         }},
        {"push", "events", default_push_event_text,
         [](const std::string& v, S& s) -> std::string {
             std::string unknown;
             // On failure `unknown` carries the word for the message; the events set earlier stay
             // as they were.
             const auto events = push_events_from_text(v, unknown);
             if (!events) {
                 return "unknown push event " + unknown;
             }
             s.push.events = *events;
             return {};
         }},
        {"push", "show_account", "masked",
         [](const std::string& v, S& s) -> std::string {
             if (v != "masked" && v != "full") {
                 return "show_account is masked or full";
             }
             s.push.full_account = v == "full";
             return {};
         }},
        {"study", "hours", "",
         [](const std::string& v, S& s) -> std::string {
             const auto hours = HoursOfDay::parse(v);
             if (!hours) {
                 return "hours are times of day such as 08:00-22:00, several joined by commas";
             }
             s.study_hours = *hours;
             return {};
         }},
        {"study", "opening_spread_minutes", "10",
         [](const std::string& v, S& s) -> std::string {
             const auto minutes = decimal_minutes(v, 60);
             if (!minutes) {
                 return "opening_spread_minutes is a number of minutes from 0 to 60";
             }
             // Whole seconds are kept and the rest is dropped: "0.025" minutes is 1500
             // milliseconds and becomes 1 second.
             s.opening_spread = std::chrono::duration_cast<std::chrono::seconds>(*minutes);
             return {};
         }},
        {"study", "closing_spread_minutes", "5",
         [](const std::string& v, S& s) -> std::string {
             const auto minutes = decimal_minutes(v, 60);
             if (!minutes) {
                 return "closing_spread_minutes is a number of minutes from 0 to 60";
             }
             s.closing_spread = std::chrono::duration_cast<std::chrono::seconds>(*minutes);
             return {};
         }},
        {"study", "empty_list_recheck_minutes", "3-5",
         [](const std::string& v, S& s) -> std::string {
             // Works like start_gap_seconds, but in decimal minutes and with blanks allowed around
             // the dash, as decimal_minutes trims: "3 - 5" gives 180000 to 300000 milliseconds. A
             // range may start at 0 but not end there, so "0-5" passes and "0" is refused.
             const size_t dash = v.find('-');
             const auto low = decimal_minutes(v.substr(0, dash), 60);
             const auto high =
                 decimal_minutes(dash == std::string::npos ? v : v.substr(dash + 1), 60);
             if (!low || !high || *low > *high || high->count() == 0) {
                 return "empty_list_recheck_minutes is a range of minutes such as 3-5";
             }
             s.empty_list_recheck_min = *low;
             s.empty_list_recheck_max = *high;
             return {};
         }},
    };
    return rows;
}

// Goes through the file once, with `section` carried from line to line. A key given twice is not
// an error: the later line overwrites the earlier one.
AppSettings load_app_settings(const std::filesystem::path& data_dir) {
    AppSettings s = default_app_settings();
    const std::filesystem::path path = data_dir / "velmora.ini";
    std::ifstream in(path, std::ios::binary);
    // A file that exists but cannot be opened ends here as well, with the defaults and no message.
    if (!in) {
        return s;
    }
    // Always throws, so the code after a call may rely on the test that guarded it, as with *value
    // and row further down.
    auto fail = [&](int line, const std::string& what) {
        throw SettingsError(utf8_of(path) + " line " + std::to_string(line) + ": " + what);
    };
    const auto& rows = setting_rows();
    std::string section;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The stream is binary, so a file with Windows line ends keeps its carriage return; left
        // in place it would end up in values and hide the "]" of a section line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Windows Notepad starts a UTF-8 file with a byte-order mark.
        if (number == 1 && line.starts_with("\xEF\xBB\xBF")) {
            line.erase(0, 3);
        }
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') {
            continue;
        }
        if (t.front() == '[') {
            // A comment after the bracket is refused here. A lone "[" fails too, so the substr
            // below has at least two characters to work on.
            if (t.back() != ']') {
                fail(number, "a section line must end with ']'");
            }
            section = trimmed(t.substr(1, t.size() - 2));
            // Checked at the heading itself, so a misspelt section is reported even when no key
            // follows it.
            if (std::none_of(rows.begin(), rows.end(),
                             [&](const SettingRow& r) { return section == r.section; })) {
                fail(number, "unknown section [" + section + "]");
            }
            continue;
        }
        // Only the first "=" splits the line, so a value may hold more of them: "connection =
        // DSN=a;UID=b" gives the value "DSN=a;UID=b".
        const size_t eq = t.find('=');
        if (eq == std::string::npos) {
            fail(number, "expected key = value");
        }
        const std::string key = trimmed(t.substr(0, eq));
        const std::optional<std::string> value = setting_value(t.substr(eq + 1));
        if (!value) {
            fail(number, "a value in double quotes must end with a double quote");
        }
        // Both names must match, so a known key under the wrong heading is refused. Before the
        // first heading `section` is empty and matches no row.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const SettingRow& r) {
            return section == r.section && key == r.key;
        });
        if (row == rows.end()) {
            fail(number, section.empty() ? "a key outside any section"
                                         : "unknown key " + key + " in [" + section + "]");
        }
        if (const std::string problem = row->take(*value, s); !problem.empty()) {
            fail(number, problem);
        }
    }
    // Tested after the last line, when all push keys are known. It is only a warning: the settings
    // are used all the same.
    if (!s.push.secrets().empty() && others_may_read(path)) {
        log_warning(utf8_of(path) + " holds push keys and can be read by other users: " +
                    how_to_make_private(path));
    }
    return s;
}

// Reads the file afresh and changes it in place, so lines outside these keys are kept. Every push
// key is written, including those that are empty or at their default.
bool save_push_settings(const std::filesystem::path& data_dir, const PushSettings& push) {
    const std::filesystem::path path = data_dir / "velmora.ini";
    ProfileFile ini = ProfileFile::load(path);
    // Needs a name of its own because the table below holds pointers; it must live until the loop
    // has finished.
    const std::string events = push_events_text(push.events);
    const std::pair<const char*, const std::string*> keys[] = {
        {"webhook", &push.webhook},       {"ntfy", &push.ntfy},
        {"bark", &push.bark},             {"serverchan", &push.serverchan},
        {"serverchan_url", &push.serverchan_url}, {"pushplus", &push.pushplus},
        {"pushplus_url", &push.pushplus_url},     {"smtp", &push.smtp},
        {"smtp_user", &push.smtp_user},   {"smtp_password", &push.smtp_password},
        {"mail_from", &push.mail_from},   {"mail_to", &push.mail_to},
        {"events", &events}};
    for (const auto& [key, value] : keys) {
        // Quoting matters most for free text such as the mail password: written bare, "a ;b" would
        // be read back as "a".
        ini.set("push", key, setting_text(*value));
    }
    // Stored as a flag, so it is written apart from the text keys, in the two words that its row
    // in setting_rows accepts.
    ini.set("push", "show_account", push.full_account ? "full" : "masked");
    return ini.save(path, ProfileFile::Access::owner_only);
}

}  // namespace velmora

/*
 * Starts from the built-in settings and lays velmora.ini over them, one line at a time. A section
 * line sets the current section, and a key line is joined with it into a "section.key" name that
 * selects the branch to check and store the value. A later line for the same key replaces the
 * earlier one. The first bad line throws SettingsError, so a caller never receives half-read
 * settings. parse_utc_offset, which reads the time zone, reports bad text with nullopt and leaves
 * the message to its caller.
 */
#include "shell/app_settings.h"

#include <fstream>
#include <sstream>

#include "base/numbers.h"
#include "portal/portal_connection.h"
#include "web/login_cipher.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone must return here, since substr from npos would throw.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// The sign is required, the "UTC" or "GMT" before it is not. "UTC+05:30" loses its prefix, splits
// into "05" and "30" and gives 5 * 60 + 30 = 330 minutes.
std::optional<std::chrono::minutes> parse_utc_offset(const std::string& text) {
    std::string t = trimmed(text);
    if (t.starts_with("UTC") || t.starts_with("GMT")) {
        t = t.substr(3);
    }
    if (t.empty() || (t[0] != '+' && t[0] != '-')) {
        return std::nullopt;
    }
    const int sign = t[0] == '-' ? -1 : 1;
    int hours = 0;
    int minutes = 0;
    const std::string rest = t.substr(1);
    const size_t colon = rest.find(':');
    // Without a colon, npos makes this the whole rest: "+8" has the hour part "8" and the minute
    // part "0", while "+0800" is refused for its four digits.
    const std::string hour_part = rest.substr(0, colon);
    const std::string minute_part = colon == std::string::npos ? "0" : rest.substr(colon + 1);
    // The digit and length tests keep stoi from throwing on empty, odd or huge text; "+08:" fails
    // on its empty minute part.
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
    // The sign covers the whole sum: "-03:30" is -(180 + 30) = -210, not -150.
    return std::chrono::minutes(sign * (hours * 60 + minutes));
}

AppSettings default_app_settings() {
    AppSettings s;
    s.builtin_host = default_builtin_portal_host;
    s.login_field_key = default_login_field_key;
    s.download_address = "http://www.velmora.example/download.html";
    s.announcement_address = "http://www.velmora.example/notice.html";
    return s;
}

AppSettings load_app_settings(const std::filesystem::path& data_dir) {
    AppSettings s = default_app_settings();
    const std::filesystem::path path = data_dir / "velmora.ini";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return s;
    }
    // Always throws, so the code after a failed check can rely on the value, as *offset does for
    // the time zone.
    auto fail = [&](int line, const std::string& what) {
        throw SettingsError(path.string() + " line " + std::to_string(line) + ": " + what);
    };
    std::string section;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The stream is binary, so the CR of a CRLF line end may still be here.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string t = trimmed(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') {
            continue;
        }
        if (t.front() == '[') {
            // A lone "[" fails this test too, so the substr below has at least two characters to
            // work with. "[]" passes it but is then refused as an unknown section.
            if (t.back() != ']') {
                fail(number, "a section line must end with ']'");
            }
            section = trimmed(t.substr(1, t.size() - 2));
            // A new section must be added here as well, or its keys are never reached.
            if (section != "portal" && section != "notice" && section != "announcement" &&
                section != "accounts" && section != "window") {
                fail(number, "unknown section [" + section + "]");
            }
            continue;
        }
        // Split at the first "=", so a value such as a connection string may hold more of them.
        const size_t eq = t.find('=');
        if (eq == std::string::npos) {
            fail(number, "expected key = value");
        }
        const std::string key = trimmed(t.substr(0, eq));
        // A ";" after a blank starts a comment, as in the README's example.
        std::string raw = t.substr(eq + 1);
        // Only a ";" after a blank or tab cuts the value: "a;b ; note" keeps "a;b". Connection
        // strings can thus use ";" between their parts. The at > 0 test guards the look at the
        // character before.
        for (size_t at = raw.find(';'); at != std::string::npos; at = raw.find(';', at + 1)) {
            if (at > 0 && (raw[at - 1] == ' ' || raw[at - 1] == '\t')) {
                raw.resize(at);
                break;
            }
        }
        const std::string value = trimmed(raw);
        // A key before the first section gets a name like ".skin", which matches no branch and
        // ends in the last else.
        const std::string name = section + "." + key;
        if (name == "portal.builtin_host") {
            if (value.empty() || value.find_first_of("/ ?#") != std::string::npos) {
                fail(number, "builtin_host is a host name, optionally with :port");
            }
            s.builtin_host = value;
        } else if (name == "portal.login_field_key") {
            // size() counts bytes, so a character outside ASCII counts more than once.
            if (value.size() != 16 && value.size() != 24 && value.size() != 32) {
                fail(number, "login_field_key must have 16, 24 or 32 characters");
            }
            s.login_field_key = value;
        } else if (name == "portal.time_zone") {
            const auto offset = parse_utc_offset(value);
            if (!offset) {
                fail(number, "time_zone is an offset from UTC such as +08:00");
            }
            s.portal_utc_offset = *offset;
        } else if (name == "portal.give_up_minutes") {
            const double minutes = leading_number(value);
            // The allowed characters exclude a minus sign, so only the upper limit needs a test.
            // Fractions pass: 1.5 minutes become 90000 ms.
            if (value.empty() || value.find_first_not_of("0123456789.") != std::string::npos ||
                minutes > 10080) {
                fail(number, "give_up_minutes is a number of minutes from 0 to 10080");
            }
            s.give_up_after = std::chrono::milliseconds(static_cast<long long>(minutes * 60000));
        } else if (name == "portal.stall_seconds") {
            const double seconds = leading_number(value);
            // Without the dot among the allowed characters, "2.5" is refused and not cut to 2.
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                seconds < 1 || seconds > 600) {
                fail(number, "stall_seconds is a whole number of seconds from 1 to 600");
            }
            s.stall_timeout = std::chrono::seconds(static_cast<long long>(seconds));
        } else if (name == "portal.request_seconds") {
            const double seconds = leading_number(value);
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                seconds < 1 || seconds > 3600) {
                fail(number, "request_seconds is a whole number of seconds from 1 to 3600");
            }
            s.request_timeout = std::chrono::seconds(static_cast<long long>(seconds));
        } else if (name == "portal.retry_seconds") {
            std::vector<std::chrono::milliseconds> delays;
            // Split at blanks: "10 30 60" gives 10000, 30000 and 60000 ms. A comma stays in its
            // word, so "10, 30" is refused.
            std::istringstream words(value);
            std::string word;
            while (words >> word) {
                const double seconds = leading_number(word);
                // Under a second the portal would be asked again at once, and 0 never.
                if (word.find_first_not_of("0123456789.") != std::string::npos || seconds < 1 ||
                    seconds > 3600) {
                    // Emptying the list lets the one check below report a bad word, an empty value
                    // and a list that is too long.
                    delays.clear();
                    break;
                }
                delays.emplace_back(static_cast<long long>(seconds * 1000));
            }
            if (delays.empty() || delays.size() > 10) {
                fail(number,
                     "retry_seconds is a list of up to 10 waits of 1 to 3600 seconds, such as 10 30 60");
            }
            s.retry_delays = delays;
        } else if (name == "accounts.max_copies") {
            const double copies = leading_number(value);
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos ||
                copies < 1 || copies > 100) {
                fail(number, "max_copies is a whole number from 1 to 100");
            }
            s.max_copies = static_cast<int>(copies);
        } else if (name == "window.skin") {
            s.skin = value;
        } else if (name == "window.notifications") {
            if (value != "on" && value != "off") {
                fail(number, "notifications is on or off");
            }
            s.notifications = value == "on";
        } else if (name == "notice.connection") {
            s.notice_connection = value;
        } else if (name == "notice.download_address") {
            // The file is UTF-8 but both addresses are held in GBK; the skin and the notice
            // connection stay as read.
            s.download_address = utf8_to_gbk(value);
        } else if (name == "announcement.address") {
            s.announcement_address = utf8_to_gbk(value);
        } else if (name == "accounts.password_mask") {
            char* end = nullptr;
            // Base 0 takes "0x6B" and "107" as the same mask, and a leading 0 means octal, so
            // "010" is 8. Text after the number leaves *end short of the terminator. An empty
            // value does not, hence its own test. A number too big for long comes back as the
            // largest or smallest long and fails the range.
            const long mask = std::strtol(value.c_str(), &end, 0);
            if (value.empty() || *end != '\0' || mask < 0 || mask > 255) {
                fail(number, "password_mask must be a number from 0 to 255");
            }
            s.password_encoding.mask = static_cast<unsigned char>(mask);
        } else if (name == "accounts.password_key") {
            // Kept as text, so leading zeros count. The check tag of a saved password is made from
            // this key, so passwords written under another key no longer match.
            if (value.size() != 6 || value.find_first_not_of("0123456789") != std::string::npos) {
                fail(number, "password_key must be six digits");
            }
            s.password_encoding.key = value;
        } else {
            // The section is empty only before the first section line, which tells the two
            // messages apart.
            fail(number, section.empty() ? "a key outside any section"
                                         : "unknown key " + key + " in [" + section + "]");
        }
    }
    return s;
}

}  // namespace velmora

/*
 * Turns one notice and the push settings into finished requests, one for each configured target,
 * and judges the replies that come back. push_requests() is the centre: it calls webhook_body()
 * and mail_message() for the larger bodies and encoded_word() for header text. After sending,
 * push_accepted() reads the status and reply, and without_secrets() cleans the text that is logged
 * or shown. The account is expected to be masked already, since title() and the bodies use it as
 * given. No state is kept between calls.
 */
#include "push/push_notice.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <ctime>

#include "base/calendar.h"
#include "web/text_codec.h"

namespace velmora {
namespace {

// The characters of a UTF-8 text, each as its bytes.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        // The lead byte tells the length: 0xC0 and up is two bytes, 0xE0 three, 0xF0 four. ASCII
        // and a stray continuation byte count as one.
        size_t n = 1;
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0) {
            n = 4;
        } else if (lead >= 0xE0) {
            n = 3;
        } else if (lead >= 0xC0) {
            n = 2;
        }
        // A character cut off at the end takes just the bytes left. n stays at least 1, so the
        // loop always moves on.
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}


nlohmann::json figure(const std::optional<double>& value) {
    // An unknown figure becomes null, which a receiver can tell from zero hours.
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

std::string dump(const nlohmann::json& json) {
    // Compact, on one line. Invalid UTF-8 is replaced by U+FFFD; the library's default handler
    // would throw on it.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// ntfy's priority (1-5) and tag (an emoji name) for the event.
std::pair<const char*, const char*> ntfy_look(PushEvent event) {
    switch (event) {
        case PushEvent::course_finished:
            return {"3", "white_check_mark"};
        case PushEvent::target_reached:
            return {"4", "tada"};
        case PushEvent::login_refused:
            return {"5", "no_entry"};
        case PushEvent::portal_trouble:
        case PushEvent::page_not_understood:
        case PushEvent::courses_set_aside:
            return {"4", "warning"};
        case PushEvent::nothing_left:
            return {"4", "checkered_flag"};
        case PushEvent::powering_off:
            return {"4", "electric_plug"};
        case PushEvent::run_ended:
            return {"3", "stop_sign"};
        case PushEvent::resting:
            return {"2", "zzz"};
        case PushEvent::credit_revoked:
            return {"5", "rotating_light"};
        case PushEvent::credit_not_counted:
            return {"4", "warning"};
    }
    return {"3", "bell"};
}

std::vector<std::string> split_addresses(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    // "<=" lets the piece after the last comma through, even an empty one. "a, b," gives "a", then
    // " b" trimmed to "b", then an empty piece that is dropped.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) {
            comma = list.size();
        }
        std::string one = list.substr(start, comma - start);
        // For a piece of blanks alone the search gives npos, and erasing npos characters empties
        // it; the next line then erases from npos + 1, which is 0, and does no harm.
        one.erase(0, one.find_first_not_of(" \t"));
        one.erase(one.find_last_not_of(" \t") + 1);
        if (!one.empty()) {
            out.push_back(one);
        }
        start = comma + 1;
    }
    return out;
}

std::string angle(const std::string& address) {
    // An entry that already has a '<', such as a display name with its address, is left as it is.
    return address.find('<') == std::string::npos ? "<" + address + ">" : address;
}

}  // namespace

std::string PushNotice::title() const {
    return "Velmora学习助手 · " + account;
}

std::string masked_account(const std::string& account) {
    const std::vector<std::string> chars = characters(account);
    if (chars.empty()) {
        return account;
    }
    // Keeps at most five characters and hides at least three once there are more than three: 11
    // characters keep 5, 6 keep 3, 4 keep 1. Shorter names keep 1, and the size test also stops
    // the unsigned subtraction from wrapping. The stars are always three, so they do not give away
    // the length.
    const size_t keep = std::min<size_t>(5, chars.size() > 3 ? chars.size() - 3 : 1);
    std::string out;
    for (size_t i = 0; i < keep; ++i) {
        out += chars[i];
    }
    return out + "***";
}

std::string webhook_body(const PushNotice& notice) {
    // nlohmann::json sorts an object's keys, so the order written here is not the order sent.
    return dump(
        {{"schema", 1},
         {"event", push_event_name(notice.event)},
         {"time", iso_utc(notice.time)},
         {"account", notice.account},
         {"text", notice.text},
         {"hours", {{"today", figure(notice.hours_today)}, {"total", figure(notice.hours_total)}}},
         {"course",
          notice.course.empty() ? nlohmann::json(nullptr) : nlohmann::json(notice.course)}});
}

std::string encoded_word(const std::string& text) {
    // Control characters fail this test too, so a line break in the text goes out as Base64 and
    // cannot start a header line of its own.
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
    });
    return ascii ? text : "=?UTF-8?B?" + base64_encode(text) + "?=";
}

std::string mail_message(const PushNotice& notice, const std::string& from,
                         const std::vector<std::string>& to) {
    std::string recipients;
    for (const auto& address : to) {
        recipients += (recipients.empty() ? "" : ", ") + angle(address);
    }
    // RFC 5322's day and month names, whatever the locale.
    static constexpr const char* week[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The time is broken down in UTC to agree with the fixed "+0000" below. tm_wday counts from
    // Sunday and tm_mon from January, as the two tables do.
    const std::tm utc = utc_calendar(std::chrono::system_clock::to_time_t(notice.time));
    char date[64];
    std::snprintf(date, sizeof date, "%s, %02d %s %04d %02d:%02d:%02d +0000", week[utc.tm_wday],
                  utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    std::string body = notice.text + "\n";
    // One known figure is enough to print the line; the missing one shows as "-". The JSON dump
    // writes the number with a point in any locale, so 12.5 stays "12.5".
    if (notice.hours_today || notice.hours_total) {
        body += "\n今日学时：" +
                (notice.hours_today ? nlohmann::json(*notice.hours_today).dump() : "-") +
                "　总学时：" +
                (notice.hours_total ? nlohmann::json(*notice.hours_total).dump() : "-") + "\n";
    }
    if (!notice.course.empty()) {
        body += "当前课程：" + notice.course + "\n";
    }
    // Encoded as a whole, so the Chinese text and its bare line feeds travel as plain ASCII lines.
    const std::string encoded = base64_encode(body);
    std::string message = "Date: " + std::string(date) + "\r\n" + "From: " + angle(from) + "\r\n" +
                          "To: " + recipients + "\r\n" +
                          "Subject: " + encoded_word(notice.title() + "：" + notice.text) + "\r\n" +
                          "MIME-Version: 1.0\r\n" + "Content-Type: text/plain; charset=UTF-8\r\n" +
                          "Content-Transfer-Encoding: base64\r\n\r\n";
    // MIME allows 76 characters on a Base64 line: 100 encoded characters go out as lines of 76 and
    // 24.
    for (size_t i = 0; i < encoded.size(); i += 76) {
        message += encoded.substr(i, 76) + "\r\n";
    }
    return message;
}

// The targets do not exclude one another: each non-empty setting adds its own request, in the
// order below, and an empty result means that none is set.
std::vector<PushRequest> push_requests(const PushSettings& settings, const PushNotice& notice) {
    std::vector<PushRequest> out;
    const std::string title = notice.title();
    if (!settings.webhook.empty()) {
        out.push_back({.kind = "webhook",
                       .url = settings.webhook,
                       .headers = {"Content-Type: application/json; charset=utf-8"},
                       .body = webhook_body(notice)});
    }
    if (!settings.ntfy.empty()) {
        const auto [priority, tag] = ntfy_look(notice.event);
        // The title goes into a header line here and so needs encoded_word(); the notice text is
        // the body and stays raw UTF-8.
        out.push_back(
            {.kind = "ntfy",
             .url = settings.ntfy,
             .headers = {"Content-Type: text/plain; charset=utf-8", "Title: " + encoded_word(title),
                         std::string("Priority: ") + priority, std::string("Tags: ") + tag},
             .body = notice.text});
    }
    if (!settings.bark.empty()) {
        out.push_back(
            {.kind = "bark",
             .url = settings.bark,
             .headers = {"Content-Type: application/json; charset=utf-8"},
             .body = dump({{"title", title}, {"body", notice.text}, {"group", "Velmora"}})});
    }
    if (!settings.serverchan.empty()) {
        std::string base = settings.serverchan_url;
        // Trailing slashes go, so that exactly one stands between the base and the key.
        while (!base.empty() && base.back() == '/') {
            base.pop_back();
        }
        // Its titles hold 32 characters at most.
        std::string short_title;
        const auto chars = characters(title);
        // Cut by characters and before the percent-encoding, so neither a character nor an escape
        // is split.
        for (size_t i = 0; i < chars.size() && i < 32; ++i) {
            short_title += chars[i];
        }
        out.push_back({.kind = "serverchan",
                       .url = base + "/" + settings.serverchan + ".send",
                       .headers = {"Content-Type: application/x-www-form-urlencoded"},
                       .body = "title=" + url_encode(short_title, true, false) +
                               "&desp=" + url_encode(notice.text, true, false)});
    }
    if (!settings.pushplus.empty()) {
        out.push_back({.kind = "pushplus",
                       .url = settings.pushplus_url,
                       .headers = {"Content-Type: application/json; charset=utf-8"},
                       .body = dump({{"token", settings.pushplus},
                                     {"title", title},
                                     {"content", notice.text},
                                     {"template", "txt"}})});
    }
    if (!settings.smtp.empty()) {
        // The same list fills the To header and the envelope, so the two name the same recipients.
        const std::vector<std::string> to = split_addresses(settings.mail_to);
        out.push_back({.kind = "mail",
                       .url = settings.smtp,
                       .body = mail_message(notice, settings.mail_from, to),
                       .mail_from = settings.mail_from,
                       .mail_to = to,
                       .user = settings.smtp_user,
                       .password = settings.smtp_password});
    }
    return out;
}

bool push_accepted(const std::string& kind, long status, const std::string& body) {
    if (kind == "mail") {
        return status >= 200 && status < 300;  // the server's last reply: 250 after the data
    }
    // Tested before any parsing, since an error reply need not be JSON.
    if (status < 200 || status >= 300) {
        return false;
    }
    // ServerChan answers {"code":0,…}, PushPlus {"code":200,…}; another code is a refusal
    // (a wrong key) though the status was 200.
    if (kind == "serverchan" || kind == "pushplus") {
        // The false turns exceptions off: text that is not JSON gives a discarded value, which is
        // no object, and the 2xx status alone then decides. The same holds for JSON without a
        // numeric code.
        const auto json = nlohmann::json::parse(body, nullptr, false);
        if (json.is_object() && json.contains("code") && json.at("code").is_number()) {
            return json.at("code").get<long>() == (kind == "serverchan" ? 0 : 200);
        }
    }
    return true;
}

std::string without_secrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.size() < 3) {
            continue;  // too short to mean anything, and would blank out ordinary words
        }
        // The search goes on behind the three stars, so they are not scanned again. With the
        // secret "abcd", "key=abcd&x" becomes "key=***&x", and the next search starts at 7.
        for (size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

}  // namespace velmora

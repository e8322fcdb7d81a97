#pragma once
// Where push notices go and which, as velmora.ini's [push] gives them. ASCII only: the core
// reads it; the notices themselves are made and sent by push_notice.h and push_sender.h.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

enum class PushEvent {
    course_finished,
    target_reached,  // the daily or total hours
    login_refused,
    portal_trouble,       // no reply or error replies (the third failed try)
    page_not_understood,  // pages of another shape (the third try)
    courses_set_aside,
    nothing_left,
    powering_off,
    run_ended,  // with its reason
    resting,    // till the study hours open, or the next day
    credit_revoked,  // the portal took back a course finished on an earlier day
    // the portal never confirmed a finished course, or wants more done on its site for one
    // counted in full on two days (left for good)
    credit_not_counted,
};

// "course_finished", as [push] events names it; nullopt for a name that is none.
const char* push_event_name(PushEvent event);
std::optional<PushEvent> push_event_named(const std::string& name);
// Every event with its name, in the order [push] events lists them.
const std::vector<std::pair<PushEvent, const char*>>& all_push_events();
// Every event but a finished course: what [push] events is by default.
std::set<PushEvent> default_push_events();
inline constexpr const char* default_push_event_text =
    "target_reached login_refused portal_trouble page_not_understood courses_set_aside "
    "nothing_left powering_off run_ended resting credit_revoked credit_not_counted";
// [push] events: names separated by blanks or commas, "all" for every event, a name after
// "-" left out ("all -course_finished"). A list that names credit_revoked but not
// credit_not_counted has both: credit_revoked stood for both before the other had a name.
// Nullopt for a name that is none, which `unknown` then holds.
std::optional<std::set<PushEvent>> push_events_from_text(const std::string& text,
                                                         std::string& unknown);
// The list as [push] events writes it, read back as `events`.
std::string push_events_text(const std::set<PushEvent>& events);

struct PushSettings {
    std::string webhook;     // a URL that takes a POST of the notice as JSON
    std::string ntfy;        // the topic's full address
    std::string bark;        // the server and device key ("https://api.day.app/KEY")
    std::string serverchan;  // the SendKey
    std::string serverchan_url = "https://sctapi.ftqq.com";
    std::string pushplus;  // the token
    std::string pushplus_url = "https://www.pushplus.plus/send";
    std::string smtp;  // smtp://host:port (STARTTLS) or smtps://host:port
    std::string smtp_user;
    std::string smtp_password;
    std::string mail_from;
    std::string mail_to;  // several separated by commas
    std::set<PushEvent> events = default_push_events();
    bool full_account = false;  // show_account = full; else masked ("zhang***")

    bool any_target() const;
    // The values no log, stream or message may show.
    std::vector<std::string> secrets() const;
};

}  // namespace velmora

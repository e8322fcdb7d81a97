/*
 * Converts the event list of [push] between text and a set, and tells which targets are filled in
 * and which strings have to stay hidden. One table of events and their words drives the lookups,
 * the default set, the word "all" and the order of written lists. Reading works from left to right
 * on a growing set, so a later name overrides an earlier one. What push_events_text writes,
 * push_events_from_text reads back as the same set.
 */
#include "push/push_settings.h"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace velmora {
namespace {

// A new PushEvent needs a row here: without it, its name is refused on reading, "all" and the
// defaults miss it, and push_event_name calls it "run_ended". The header's default_push_event_text
// is a separate list and has to change with it.
constexpr std::pair<PushEvent, const char*> event_names[] = {
    {PushEvent::course_finished, "course_finished"},
    {PushEvent::target_reached, "target_reached"},
    {PushEvent::login_refused, "login_refused"},
    {PushEvent::portal_trouble, "portal_trouble"},
    {PushEvent::page_not_understood, "page_not_understood"},
    {PushEvent::courses_set_aside, "courses_set_aside"},
    {PushEvent::nothing_left, "nothing_left"},
    {PushEvent::powering_off, "powering_off"},
    {PushEvent::run_ended, "run_ended"},
    {PushEvent::resting, "resting"},
    {PushEvent::credit_revoked, "credit_revoked"},
    {PushEvent::credit_not_counted, "credit_not_counted"},
};

}  // namespace

const std::vector<std::pair<PushEvent, const char*>>& all_push_events() {
    static const std::vector<std::pair<PushEvent, const char*>> all(std::begin(event_names),
                                                                    std::end(event_names));
    return all;
}

const char* push_event_name(PushEvent event) {
    for (const auto& [e, name] : event_names) {
        if (e == event) {
            return name;
        }
    }
    return "run_ended";
}

std::optional<PushEvent> push_event_named(const std::string& name) {
    for (const auto& [e, n] : event_names) {
        if (name == n) {
            return e;
        }
    }
    return std::nullopt;
}

std::set<PushEvent> default_push_events() {
    std::set<PushEvent> all;
    for (const auto& [e, name] : event_names) {
        if (e != PushEvent::course_finished) {
            all.insert(e);
        }
    }
    return all;
}

// "all -course_finished" first inserts the 12 events, then erases one, leaving 11;
// "-course_finished all" ends with 12. Empty text gives an empty set, not the defaults.
std::optional<std::set<PushEvent>> push_events_from_text(const std::string& text,
                                                         std::string& unknown) {
    std::string list = text;
    // With commas turned into blanks, >> splits the list and skips runs of separators, so "a, ,b"
    // yields two items.
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream items(list);
    std::set<PushEvent> events;
    bool not_counted_named = false;
    for (std::string item; items >> item;) {
        // A lone "-" fails the size test, stays a name and is refused as unknown.
        const bool left_out = item.size() > 1 && item[0] == '-';
        const std::string name = left_out ? item.substr(1) : item;
        std::set<PushEvent> named;
        if (name == "all") {
            for (const auto& [e, n] : event_names) {
                named.insert(e);
            }
        } else if (const auto e = push_event_named(name)) {
            named.insert(*e);
        } else {
            unknown = item;
            return std::nullopt;
        }
        // The dash is already stripped here, so "-credit_not_counted" counts as naming it too.
        not_counted_named = not_counted_named || name == "credit_not_counted";
        for (const PushEvent e : named) {
            if (left_out) {
                events.erase(e);
            } else {
                events.insert(e);
            }
        }
    }
    // Decided after the whole list, since the other name may come later: "credit_revoked" gives
    // both events, "credit_revoked -credit_not_counted" just the first.
    if (events.count(PushEvent::credit_revoked) && !not_counted_named) {
        events.insert(PushEvent::credit_not_counted);
    }
    return events;
}

std::string push_events_text(const std::set<PushEvent>& events) {
    std::string text;
    for (const auto& [e, name] : event_names) {
        if (events.count(e)) {
            text += (text.empty() ? "" : " ") + std::string(name);
        }
    }
    // Said outright: credit_revoked alone would bring it back.
    if (events.count(PushEvent::credit_revoked) && !events.count(PushEvent::credit_not_counted)) {
        text += " -credit_not_counted";
    }
    return text;
}

// The two service addresses with built-in defaults do not count: they are filled in even when no
// target is.
bool PushSettings::any_target() const {
    return !webhook.empty() || !ntfy.empty() || !bark.empty() || !serverchan.empty() ||
           !pushplus.empty() || !smtp.empty();
}

std::vector<std::string> PushSettings::secrets() const {
    // A topic address, a device key in a path and a webhook's address are secrets too: who
    // knows them can read or send the notices.
    std::vector<std::string> all;
    for (const std::string* s : {&webhook, &ntfy, &bark, &serverchan, &pushplus, &smtp_password}) {
        // An empty string would match everywhere in a text searched for secrets.
        if (!s->empty()) {
            all.push_back(*s);
        }
    }
    for (const std::string* url : {&webhook, &ntfy, &bark}) {
        // The path on its own, as an error text might quote it.
        const size_t scheme = url->find("://");
        const size_t path = url->find('/', scheme == std::string::npos ? 0 : scheme + 3);
        if (path != std::string::npos && path + 1 < url->size()) {
            all.push_back(url->substr(path + 1));
        }
    }
    return all;
}

}  // namespace velmora

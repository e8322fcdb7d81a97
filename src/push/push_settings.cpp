#include "push/push_settings.h"

#include <iterator>

namespace velmora {
namespace {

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

bool PushSettings::any_target() const {
    return !webhook.empty() || !ntfy.empty() || !bark.empty() || !serverchan.empty() ||
           !pushplus.empty() || !smtp.empty();
}

std::vector<std::string> PushSettings::secrets() const {
    // A topic address, a device key in a path and a webhook's address are secrets too: who
    // knows them can read or send the notices.
    std::vector<std::string> all;
    for (const std::string* s : {&webhook, &ntfy, &bark, &serverchan, &pushplus, &smtp_password}) {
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

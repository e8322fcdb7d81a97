/*
 * Turns engine events into push notices and hands them to the sender. state_changed() stores the
 * latest state under the mutex; happened() maps the event, words it and has notice() join that
 * text with the stored figures. A notice therefore shows the hours and course of the last state
 * reported before it, whatever the event itself concerns.
 */
#include "push/push_listener.h"

#include "study/study_words.h"
#include "web/text_codec.h"

namespace velmora {

std::optional<PushEvent> push_event_of(StudyEvent event) {
    switch (event) {
        case StudyEvent::course_finished:
            return PushEvent::course_finished;
        case StudyEvent::target_reached:
            return PushEvent::target_reached;
        case StudyEvent::login_refused:
            return PushEvent::login_refused;
        case StudyEvent::powering_off:
            return PushEvent::powering_off;
        // Both kinds of portal trouble reach the user as one push event; the notice text still
        // tells them apart by its own words.
        case StudyEvent::portal_unreachable:
        case StudyEvent::portal_error:
            return PushEvent::portal_trouble;
        case StudyEvent::page_not_understood:
            return PushEvent::page_not_understood;
        case StudyEvent::course_set_aside:
            return std::nullopt;  // one by one on the status line; pushed as one summary
        case StudyEvent::only_set_aside_left:
            return PushEvent::courses_set_aside;
        case StudyEvent::nothing_left:
            return PushEvent::nothing_left;
        case StudyEvent::resting:
            return PushEvent::resting;
        case StudyEvent::credit_revoked:
            return PushEvent::credit_revoked;
        case StudyEvent::credit_not_counted:
            return PushEvent::credit_not_counted;
    }
    return PushEvent::run_ended;
}

PushListener::PushListener(PushSender& sender, std::string account)
    : sender_(sender), account_(std::move(account)) {}

void PushListener::state_changed(const StudyState& state) {
    std::lock_guard lock(mutex_);
    // A whole copy under the lock, so notice() cannot read a half-written state from another
    // thread.
    state_ = state;
}

PushNotice PushListener::notice(PushEvent event, const std::string& text) const {
    std::lock_guard lock(mutex_);
    PushNotice n;
    n.event = event;
    n.time = std::chrono::system_clock::now();
    // The state's account is GBK and is converted before masking, because masked_account() counts
    // UTF-8 characters.
    const std::string account = state_.account.empty() ? account_ : gbk_to_utf8(state_.account);
    // settings() takes the sender's lock while this one is held, so the sender must not call into
    // the listener under its own lock.
    n.account = sender_.settings().full_account ? account : masked_account(account);  // a copy
    n.text = text;
    n.hours_today = state_.hours.today;
    n.hours_total = state_.hours.total();
    if (state_.course) {
        n.course = gbk_to_utf8(state_.course->title);
    }
    return n;
}

void PushListener::happened(StudyEvent event, const StudyNotice& what) {
    if (const auto push = push_event_of(event)) {
        // notice() has released the listener's mutex by the time send() runs.
        sender_.send(notice(*push, gbk_to_utf8(notice_words(what))));
    }
}

void PushListener::run_ended(const std::string& text) {
    sender_.send(notice(PushEvent::run_ended, text));
}

}  // namespace velmora

// The engine's logins: the first, after a lost session, after a rest, and a refusal; the
// logout at the end.

#include "study/study_engine.h"

#include <chrono>

#include "base/blanks.h"
#include "base/log.h"
#include "portal/credit_record.h"
#include "portal/login.h"
#include "study/study_words.h"
#include "web/text_codec.h"

namespace velmora {

void StudyEngine::log_in(const std::string& account_text, const std::string& password_text) {
    if (ended_) {
        return;
    }
    awaiting_login_ = false;
    pending_ = Pending::none;
    // Kept for the retries of an unanswered login and the login after a rest.
    pending_account_ = account_text;
    pending_password_ = password_text;
    if (rest_if_outside_hours()) {
        return;  // not even the login goes out at an hour the student would not study
    }
    state_.rest.reset();
    state_.account.clear();  // not logged in until the portal says so
    set_phase(StudyPhase::logging_in);
    const StepKey key{PortalStep::login, {}};
    switch (login_.log_in(session_, account_text, password_text)) {
        case LoginVerdict::not_answered:
            view_.set_login_caption(login_trouble_caption(key.first, step_notice({}, key).outcome));
            [[fallthrough]];
        case LoginVerdict::refused_once:  // tried again on the login's back-off
            state_.account.clear();
            hold(key, Pending::login);
            return;
        case LoginVerdict::refused:
            login_refused();
            return;
        case LoginVerdict::logged_in:
            break;
    }
    logged_out_ = false;
    logged_in_ = true;
    session_.hours_at_login.reset();  // a new login counts from its own figures
    state_.hours.at_login.reset();
    view_.set_busy_period(500);
    view_.set_login_caption(logged_in_caption(trim_blanks(session_.login_name)));
    view_.set_logged_in_controls();
    session_.account = trim_blanks(session_.login_name);
    record_.set_account(record_account());
    state_.account = session_.account;
    state_.trouble = {};
    publish();
    session_.password = password_text;
    if (deps_.remember && login_.new_login()) {
        deps_.remember(session_);
    }
    // The hours at login come from a credit record that answered; until one does, the
    // since-login rule waits (a failed read is not zero hours).
    const StepKey credits{PortalStep::credit_record, {}};
    if (due(credits) &&
        track(credits, read_again_after_relogin([this] { return read_credit_record(portal_, credits_); })) ==
            ReadOutcome::answer) {
        take_credit_figures();
        session_.hours_at_login = total_hours();
        state_.hours.at_login = session_.hours_at_login;
    }
    if (awaiting_login_) {
        return;
    }
    if (audit_.due()) {  // not again within a failed read's wait, nor twice a day
        audit_earlier_days();
    }
    record_figures();
    run_scheduler();
}

void StudyEngine::login_refused() {
    log_info("login: the portal shows no logged-in student: the account or password was refused");
    // Nothing is sent in the account's name until the user logs in again: a portal locks an
    // account that keeps sending a wrong password.
    awaiting_login_ = true;
    logged_in_ = false;  // no session is left to log out of
    pending_ = Pending::none;
    set_clock(0);
    record_session_end(SessionEnd::login_refused);
    if (deps_.set_retry_timer) {
        deps_.set_retry_timer(std::chrono::milliseconds(0));
    }
    view_.set_busy_period(0);
    view_.show_login_group();
    view_.set_logged_out_controls();
    view_.set_login_caption(login_refused_caption());
    state_.course.reset();
    state_.trouble = {};
    set_phase(StudyPhase::failed);
    tell(StudyEvent::login_refused, {.kind = NoticeKind::login_refused});
    view_.show_portal_login_window();
}

ReadOutcome StudyEngine::log_in_again() {
    const ReadOutcome outcome = login_.log_in_again(session_);
    if (outcome == ReadOutcome::logged_out && login_.refused_for_good()) {
        login_refused();
    }
    return outcome;
}

ReadOutcome StudyEngine::read_again_after_relogin(const std::function<ReadOutcome()>& read) {
    ReadOutcome outcome = read();
    if (outcome == ReadOutcome::logged_out && !session_.account_cipher.empty() &&
        !awaiting_login_ && !ended_) {
        const ReadOutcome login = log_in_again();
        outcome = login == ReadOutcome::answer ? read() : login;
    }
    return outcome;
}

bool StudyEngine::log_out() {
    if (velmora::log_out(portal_)) {
        logged_out_ = true;
    }
    return logged_out_;
}

}  // namespace velmora

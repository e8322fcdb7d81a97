#include "study/study_login.h"

#include "base/log.h"
#include "web/login_cipher.h"

namespace velmora {
namespace {

const StepKey login_step{PortalStep::login, {}};

}  // namespace

StudyLogin::StudyLogin(const PortalConnection& portal, StepTroubles& troubles,
                       std::string field_key)
    : portal_(portal), troubles_(troubles), field_key_(std::move(field_key)) {}

ReadOutcome StudyLogin::track(ReadOutcome outcome) {
    if (outcome != ReadOutcome::answer && portal_.closing()) {
        return outcome;  // the program's end: not the portal failing
    }
    return troubles_.track(login_step, outcome);
}

void StudyLogin::count_refusal(bool tracked) {
    // A refusal waits the login's back-off as a failure does (10, 30, 60 s by default), and
    // only an accepted login resets the count: nothing the portal answers in between does.
    ++refusals_;
    log_warning("login: refused (" + std::to_string(refusals_) + " in a row of at most " +
                std::to_string(max_refusals) + ")");
    if (!tracked) {
        track(ReadOutcome::failed);
    }
}

void StudyLogin::accepted() {
    refusals_ = 0;
    track(ReadOutcome::answer);
}

LoginVerdict StudyLogin::log_in(PortalSession& session, const std::string& account,
                                const std::string& password) {
    new_login_ = false;
    if (verified_ && *verified_ != std::pair(account, password)) {
        refusals_ = 0;  // the user typed another account or password: a try of its own
    }
    session.account_cipher = encrypt_login_field(account, field_key_);
    session.password_cipher = encrypt_login_field(password, field_key_);
    const LoginPost posted = submit_login(portal_, session.account_cipher, session.password_cipher);
    LoginCheck check = check_login(portal_, session);
    if (check == LoginCheck::not_logged_in && posted == LoginPost::unreachable) {
        check = LoginCheck::unreachable;  // the form never arrived: nothing was refused
    } else if (check == LoginCheck::not_logged_in && posted == LoginPost::failed) {
        check = LoginCheck::failed;
    }
    if (check != LoginCheck::logged_in && check != LoginCheck::not_logged_in) {
        // Not a wrong password: the portal did not answer it.
        if (track(outcome_of(check)) == ReadOutcome::unreachable) {
            log_warning("login: the portal cannot be reached");
        }
        return LoginVerdict::not_answered;
    }
    if (check == LoginCheck::not_logged_in) {
        // A password that worked earlier in this run and is refused now may be the portal's
        // passing fault. One refused at the run's first login is wrong.
        const bool worked_before = verified_ == std::pair(account, password);
        if (!worked_before) {
            refusals_ = max_refusals;
            track(ReadOutcome::answer);
            return LoginVerdict::refused;
        }
        count_refusal(false);
        return refused_for_good() ? LoginVerdict::refused : LoginVerdict::refused_once;
    }
    accepted();
    new_login_ = verified_ != std::pair(account, password);
    verified_ = {account, password};
    return LoginVerdict::logged_in;
}

std::optional<LoginPost> StudyLogin::post_again(const PortalSession& session) {
    // One that fails is not asked again before its wait is over, whatever the clock's period.
    if (refused_for_good() || !troubles_.due(login_step)) {
        return std::nullopt;
    }
    const LoginPost posted = submit_login(portal_, session.account_cipher, session.password_cipher);
    switch (posted) {
        case LoginPost::accepted:
            accepted();
            break;
        case LoginPost::refused:
            count_refusal(false);
            break;
        case LoginPost::not_the_page:
            track(ReadOutcome::not_the_page);
            break;
        case LoginPost::failed:
            track(ReadOutcome::failed);
            break;
        case LoginPost::unreachable:
            track(ReadOutcome::unreachable);
            break;
    }
    return posted;
}

ReadOutcome StudyLogin::log_in_again(PortalSession& session) {
    log_info("portal: the session was lost; sending the login again");
    if (refused_for_good()) {
        return ReadOutcome::logged_out;
    }
    const std::optional<LoginPost> posted = post_again(session);
    if (!posted) {
        const StepTrouble* login = troubles_.find(login_step);
        return login != nullptr ? login->last : ReadOutcome::logged_out;
    }
    switch (*posted) {
        case LoginPost::accepted:
            return ReadOutcome::answer;
        case LoginPost::unreachable:
            return ReadOutcome::unreachable;
        case LoginPost::failed:
            return ReadOutcome::failed;
        case LoginPost::refused:
        case LoginPost::not_the_page:
            break;
    }
    // The reply had no logout link: the student page says whether the login took.
    const LoginCheck check = check_login(portal_, session);
    if (check == LoginCheck::logged_in) {
        accepted();
        return ReadOutcome::answer;
    }
    if (check == LoginCheck::not_logged_in && *posted == LoginPost::not_the_page) {
        count_refusal(true);  // its back-off was set by the reply
    }
    return outcome_of(check);
}

bool StudyLogin::refresh_stalled_session(PortalSession& session) {
    if (!refused_for_good()) {
        log_info("study clock: the portal counts nothing; sending the login again");
    }
    // Sent once more when the first did not take; after a refusal the login's back-off holds
    // the second, as it holds every try.
    const std::optional<LoginPost> first = post_again(session);
    if (first && first != LoginPost::accepted && !refused_for_good()) {
        post_again(session);
    }
    // The last refusal ends the run only when the student page agrees that no one is logged
    // in (the password was changed on the portal); a session that still plays goes on, and
    // nothing more is sent in the account's name.
    return first && refused_for_good() && check_login(portal_, session) == LoginCheck::not_logged_in;
}

}  // namespace velmora

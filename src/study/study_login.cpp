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

LoginVerdict StudyLogin::log_in(PortalSession& session, const std::string& account,
                                const std::string& password) {
    new_login_ = false;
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
        if (worked_before && ++refusals_ < max_refusals) {
            log_warning("login: refused, though it worked earlier in this run; trying again (" +
                        std::to_string(refusals_) + " of " + std::to_string(max_refusals) + ")");
            track(ReadOutcome::failed);
            return LoginVerdict::refused_once;
        }
        track(ReadOutcome::answer);
        return LoginVerdict::refused;
    }
    track(ReadOutcome::answer);
    refusals_ = 0;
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
            refusals_ = 0;
            track(ReadOutcome::answer);
            break;
        case LoginPost::refused:  // the portal answered: the step did not fail
            ++refusals_;
            track(ReadOutcome::answer);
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
    // The reply had no logout link: the student page says whether that was a refusal. A
    // refusal ends the logins at the third in a row; until then the step waits its back-off
    // (three refusals in one pass would end the run over a passing fault).
    const LoginCheck check = check_login(portal_, session);
    if (check == LoginCheck::not_logged_in && !refused_for_good()) {
        track(ReadOutcome::failed);
    }
    return outcome_of(check);
}

bool StudyLogin::refresh_stalled_session(PortalSession& session) {
    if (!refused_for_good()) {
        log_info("study clock: the portal counts nothing; sending the login again");
    }
    const std::optional<LoginPost> first = post_again(session);
    return first && first != LoginPost::accepted && post_again(session) == LoginPost::refused &&
           refused_for_good() && check_login(portal_, session) == LoginCheck::not_logged_in;
}

}  // namespace velmora

#pragma once
// The run's login: the form enciphered and sent, the student page asked whether it took, the
// refusals of a password that worked earlier counted, and the session sent again when the
// portal lost it. It tells what came of each try; the engine decides what the student sees.

#include <optional>
#include <string>
#include <utility>

#include "portal/login.h"
#include "portal/portal_connection.h"
#include "portal/records.h"
#include "study/step_troubles.h"

namespace velmora {

enum class LoginVerdict {
    logged_in,     // the portal shows the student
    refused,       // the account or password is wrong: nothing more is sent in its name
    refused_once,  // refused, though the very same worked earlier in this run: tried again
                   // on the login's back-off (a portal's passing fault)
    not_answered,  // the portal did not answer: tried again on the login's back-off
};

class StudyLogin {
public:
    // A portal locks an account that keeps sending a wrong password: the third refusal in a
    // row of logins the run sent itself ends them.
    static constexpr int max_refusals = 3;

    StudyLogin(const PortalConnection& portal, StepTroubles& troubles, std::string field_key);

    // The login button's, or the run's own after a rest or an unanswered try. Fills the
    // session's ciphers and, logged in, its login name.
    LoginVerdict log_in(PortalSession& session, const std::string& account,
                        const std::string& password);
    // The last log_in logged in an account or password this run had not logged in before
    // (remembered then; a login after a rest is the same one).
    bool new_login() const { return new_login_; }

    // The portal lost the session mid-run: the form sent again. `answer` when it took; a
    // refusal waits the login's back-off, and refused_for_good() says when it was the last.
    ReadOutcome log_in_again(PortalSession& session);
    // The portal counts nothing for the playing course: the form sent again, twice if the
    // first did not take. True when that ended in the last refusal and the student page
    // agrees (the password was changed on the portal).
    bool refresh_stalled_session(PortalSession& session);
    bool refused_for_good() const { return refusals_ >= max_refusals; }

private:
    // The form sent again by the run itself; nullopt after the last refusal or while the
    // login step waits out its back-off.
    std::optional<LoginPost> post_again(const PortalSession& session);
    ReadOutcome track(ReadOutcome outcome);
    // One more refusal in a row; `tracked`: the login step's back-off was already set.
    void count_refusal(bool tracked);
    void accepted();

    const PortalConnection& portal_;
    StepTroubles& troubles_;
    std::string field_key_;
    int refusals_ = 0;  // in a row, on every path that logs in; reset by an accepted login only
    bool new_login_ = false;
    // The account and password of this run's last verified login.
    std::optional<std::pair<std::string, std::string>> verified_;
};

}  // namespace velmora

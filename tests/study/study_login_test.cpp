// The run's login against the simulated portal: what each try tells the engine, when a
// refusal ends the logins, and which login is one to remember.

#include <gtest/gtest.h>

#include "portal/portal_fixture.h"
#include "study/study_login.h"
#include "web/login_cipher.h"

namespace velmora::test {
namespace {

using namespace std::chrono;

class StudyLoginTest : public PortalTest {
protected:
    steady_clock::time_point now{};
    StepTroubles troubles{{seconds(10), seconds(30), seconds(60)}, [this] { return now; }};
    const StepKey login_step{PortalStep::login, {}};
};

TEST_F(StudyLoginTest, ARefusalEndsTheLoginsUnlessTheSamePasswordWorkedBefore) {
    start();
    StudyLogin login(*portal_, troubles, default_login_field_key);
    PortalSession session;
    const std::string account = "student01", password = "pa'ss\\中";
    EXPECT_EQ(login.log_in(session, account, "wrong"), LoginVerdict::refused)
        << "refused at the run's first login: wrong";
    EXPECT_FALSE(troubles.failing(login_step)) << "a refusal is the portal's answer";

    EXPECT_EQ(login.log_in(session, account, password), LoginVerdict::logged_in);
    EXPECT_TRUE(login.new_login());
    EXPECT_EQ(login.log_in(session, account, password), LoginVerdict::logged_in);
    EXPECT_FALSE(login.new_login()) << "the same login again (after a rest) is not new";

    // The portal refuses the password that worked: tried again twice on the back-off, the
    // third refusal in a row is the last.
    sim_->change_password(account, "changed");
    for (const LoginVerdict expected :
         {LoginVerdict::refused_once, LoginVerdict::refused_once, LoginVerdict::refused}) {
        EXPECT_EQ(login.log_in(session, account, password), expected);
        now += seconds(60);
    }
}

TEST_F(StudyLoginTest, ALostSessionIsLoggedInAgainOnlyWhenTheLoginStepIsDue) {
    start();
    StudyLogin login(*portal_, troubles, default_login_field_key);
    PortalSession session;
    ASSERT_EQ(login.log_in(session, "student01", "pa'ss\\中"), LoginVerdict::logged_in);
    sim_->drop_sessions();
    EXPECT_EQ(login.log_in_again(session), ReadOutcome::answer);

    sim_->change_password("student01", "changed");
    EXPECT_EQ(login.log_in_again(session), ReadOutcome::logged_out);
    EXPECT_FALSE(login.refused_for_good());
    const size_t sent = requests_to("/student/j_security_check").size();
    ASSERT_GE(sent, 3u);
    EXPECT_NE(login.log_in_again(session), ReadOutcome::answer);
    EXPECT_EQ(requests_to("/student/j_security_check").size(), sent)
        << "nothing is sent before the login's back-off is over";
    for (int i = 0; i < 2; ++i) {
        now += minutes(2);
        EXPECT_EQ(login.log_in_again(session), ReadOutcome::logged_out);
    }
    EXPECT_TRUE(login.refused_for_good());
    now += minutes(2);
    const size_t before = requests_to("/student/j_security_check").size();
    EXPECT_EQ(login.log_in_again(session), ReadOutcome::logged_out);
    EXPECT_EQ(requests_to("/student/j_security_check").size(), before)
        << "after the last refusal nothing more is sent in the account's name";
}

// One count of refusals in a row, whichever path sent them (the stall's resend, the login
// after a lost session, the full login after a rest), with the login's back-off between
// them; nothing but an accepted login resets it.
TEST_F(StudyLoginTest, OneCountOfRefusalsOnEveryPathWithTheBackOffBetween) {
    start();
    StudyLogin login(*portal_, troubles, default_login_field_key);
    PortalSession session;
    const std::string account = "student01", password = "pa'ss\\中";
    ASSERT_EQ(login.log_in(session, account, password), LoginVerdict::logged_in);
    const auto sent = [&] { return requests_to("/student/j_security_check").size(); };

    // The portal refuses a password that works, and forgets its sessions, for a while.
    sim_->refuse_logins(account, 2);
    sim_->drop_sessions();
    size_t before = sent();
    EXPECT_FALSE(login.refresh_stalled_session(session));
    EXPECT_EQ(sent(), before + 1) << "the resend after a refusal waits the back-off";
    now += seconds(9);
    EXPECT_NE(login.log_in_again(session), ReadOutcome::answer);
    EXPECT_EQ(sent(), before + 1) << "9 s: the first wait is 10 s";
    now += seconds(1);
    EXPECT_EQ(login.log_in_again(session), ReadOutcome::logged_out);
    EXPECT_EQ(sent(), before + 2);
    now += seconds(29);
    EXPECT_EQ(login.log_in(session, account, password), LoginVerdict::logged_in)
        << "the window is over: accepted, and the count starts again";

    sim_->change_password(account, "changed");
    before = sent();
    EXPECT_EQ(login.log_in_again(session), ReadOutcome::logged_out);
    now += seconds(10);
    EXPECT_FALSE(login.refresh_stalled_session(session));
    EXPECT_FALSE(login.refused_for_good());
    now += seconds(29);
    EXPECT_NE(login.log_in_again(session), ReadOutcome::answer);
    EXPECT_EQ(sent(), before + 2) << "the second wait is 30 s";
    now += seconds(1);
    EXPECT_EQ(login.log_in(session, account, password), LoginVerdict::refused)
        << "the third refusal in a row, on a third path, is the last";
    EXPECT_TRUE(login.refused_for_good());
    const size_t last = sent();
    EXPECT_EQ(last, before + 3);
    for (int i = 0; i < 3; ++i) {
        now += minutes(5);
        login.refresh_stalled_session(session);
        login.log_in_again(session);
    }
    EXPECT_EQ(sent(), last) << "nothing more is sent in the account's name";
}

}  // namespace
}  // namespace velmora::test

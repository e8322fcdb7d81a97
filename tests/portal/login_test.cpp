/*
 * Logs in to the simulated portal, asks its student page whether the session holds, and logs out
 * again. log_in() sends the enciphered fields, and check_login() then decides the state from the
 * page and fills in the session's name. The tests keep a refused login apart from an unreachable
 * portal.
 */
#include "portal/login.h"

#include "portal_fixture.h"
#include "web/login_cipher.h"

namespace velmora::test {
namespace {

class Login : public PortalTest {};

TEST_F(Login, SubmitsEncipheredFieldsToThePortalHostAndChecksOnTheBuiltInHost) {
    start();
    EXPECT_TRUE(log_in());
    PortalSession session;
    EXPECT_EQ(check_login(*portal_, session), LoginCheck::logged_in);
    EXPECT_EQ(session.login_name, "student01");

    auto posts = requests_to("/student/j_security_check");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].host, portal_host());
    // The name and password are enciphered, while j_uri is plain text in percent form. The quote,
    // backslash and Chinese character in the password would expose a slip in escaping or encoding.
    EXPECT_EQ(posts[0].body,
              "j_uri=%2Fstudent%2Fstudent.action&j_username=" + encrypt_login_field("student01") +
                  "&j_password=" + encrypt_login_field("pa'ss\\中"));
    auto checks = requests_to("/student/student!studentInfo.action");
    // One request, made by check_login(): logging in does not ask for this page itself.
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].method, "GET");
    EXPECT_EQ(checks[0].host, builtin_host());
    EXPECT_EQ(checks[0].target, "/student/student!studentInfo.action?sly=shouye");
}

TEST_F(Login, WrongPasswordFailsBothSteps) {
    start();
    EXPECT_FALSE(log_in("student01", "wrong"));
    PortalSession session;
    session.login_name = "earlier";
    EXPECT_EQ(check_login(*portal_, session), LoginCheck::not_logged_in);
    // A refusal leaves the name from before in place.
    EXPECT_EQ(session.login_name, "earlier");
}

TEST_F(Login, LogOutEndsTheSession) {
    start();
    ASSERT_TRUE(log_in());
    log_out(*portal_);
    auto logouts = requests_to("/portal/index!logout.action");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].host, builtin_host());
    PortalSession session;
    EXPECT_EQ(check_login(*portal_, session), LoginCheck::not_logged_in);
}

TEST_F(Login, Utf8PortalPagesWork) {
    scenario.utf8 = true;
    // A name in Chinese characters would come out as other bytes if the page were decoded with the
    // wrong character set.
    scenario.accounts[0].login_name = "学员01";
    start();
    EXPECT_TRUE(log_in());
    PortalSession session;
    EXPECT_EQ(check_login(*portal_, session), LoginCheck::logged_in);
    EXPECT_EQ(session.login_name, "学员01");
}

TEST_F(Login, AnUnreachablePortalIsNotAWrongPassword) {
    start();
    sim_->stop();
    // log_in() gives the same false here as for a wrong password; it takes check_login() to tell
    // the two apart.
    EXPECT_FALSE(log_in());
    PortalSession session;
    EXPECT_EQ(check_login(*portal_, session), LoginCheck::unreachable);
}

TEST(LoginPage, NameMarkerAndMissingName) {
    const std::string tabs8(8, '\t');
    // The line breaks and tabs between heading and cell are part of the marker the name is found
    // by. The name ends before the &nbsp; and keeps its own blanks.
    const std::string page = "修改个人信息<th>登录名\r\n" + tabs8 + "</th>\r\n" + tabs8 +
                             "<td style=\"text-align: left;\">\r\n" + std::string(9, '\t') +
                             " li4 &nbsp;</td>";
    EXPECT_TRUE(page_shows_logged_in(page));
    EXPECT_EQ(login_name_from(page), " li4 ");
    // A logged-in page whose layout lost the marker: logged in, with no name.
    EXPECT_TRUE(page_shows_logged_in("<a>修改个人信息</a><th>登录名</th><td>li4&nbsp;"));
    EXPECT_EQ(login_name_from("<a>修改个人信息</a><th>登录名</th><td>li4&nbsp;"), "");
}

}  // namespace
}  // namespace velmora::test

#include "portal/login.h"

#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora {
namespace {

const char* const logout_link = "注销退出";
const char* const edit_profile_link = "修改个人信息";

std::string login_name_marker() {
    const std::string tabs8(8, '\t');
    return "登录名\r\n" + tabs8 + "</th>\r\n" + tabs8 + "<td style=\"text-align: left;\">\r\n" +
           std::string(9, '\t');
}

}  // namespace

LoginPost submit_login(const PortalConnection& portal, const std::string& account_cipher,
                       const std::string& password_cipher) {
    const std::string body = "j_uri=%2Fstudent%2Fstudent.action&j_username=" + account_cipher +
                             "&j_password=" + password_cipher;
    const PortalReply answer =
        portal.read_posted_page(portal.portal_address("/student/j_security_check"), body);
    if (answer.outcome == ReadOutcome::unreachable) {
        return LoginPost::unreachable;
    }
    if (answer.outcome == ReadOutcome::failed) {
        return LoginPost::failed;
    }
    const std::string& reply = answer.body;
    // fetch_page has already made a declared UTF-8 page GBK; only an undeclared UTF-8 reply
    // still needs converting, and converting a GBK one would hide the link.
    const bool shows_logout = reply.find(logout_link) != std::string::npos ||
                              utf8_to_gbk(reply).find(logout_link) != std::string::npos;
    if (shows_logout) {
        return LoginPost::accepted;
    }
    return answer.outcome == ReadOutcome::logged_out ? LoginPost::refused : LoginPost::not_the_page;
}

bool page_shows_logged_in(std::string_view page) {
    return page.find(edit_profile_link) != std::string_view::npos;
}

bool page_is_student_info(std::string_view page) {
    return page.find("登录名") != std::string_view::npos;
}

std::string login_name_from(std::string_view page) {
    return text_between(page, login_name_marker(), "&nbsp");
}

LoginCheck check_login(const PortalConnection& portal, PortalSession& session) {
    const std::string address =
        portal.builtin_address("/student/student!studentInfo.action?sly=shouye");
    const PortalReply reply = portal.read_page(address);
    switch (reply.outcome) {
        case ReadOutcome::unreachable:
            return LoginCheck::unreachable;
        case ReadOutcome::failed:
            return LoginCheck::failed;
        case ReadOutcome::not_the_page:
            return LoginCheck::not_the_page;
        case ReadOutcome::logged_out:
            return LoginCheck::not_logged_in;
        case ReadOutcome::answer:
            break;
    }
    if (!page_shows_logged_in(reply.body)) {
        // A maintenance notice is not a refused login: only the login page or the student
        // page without a student says that.
        if (!page_is_student_info(reply.body)) {
            not_the_page(reply.body, address);
            return LoginCheck::not_the_page;
        }
        return LoginCheck::not_logged_in;
    }
    session.login_name = login_name_from(reply.body);
    return LoginCheck::logged_in;
}

ReadOutcome outcome_of(LoginCheck check) {
    switch (check) {
        case LoginCheck::unreachable:
            return ReadOutcome::unreachable;
        case LoginCheck::failed:
            return ReadOutcome::failed;
        case LoginCheck::not_the_page:
            return ReadOutcome::not_the_page;
        case LoginCheck::not_logged_in:
            return ReadOutcome::logged_out;
        case LoginCheck::logged_in:
            break;
    }
    return ReadOutcome::answer;
}

bool log_out(const PortalConnection& portal) {
    return portal.read_last_page(portal.builtin_address("/portal/index!logout.action"), logout_time_limit)
               .outcome != ReadOutcome::unreachable;
}

}  // namespace velmora

#pragma once
// Logging in and out: the login form posted with enciphered fields, checked on the
// student-information page. The session itself is a cookie in the process's jar.

#include <chrono>
#include <string>
#include <string_view>

#include "portal/portal_connection.h"
#include "portal/records.h"

namespace velmora {

enum class LoginPost {
    accepted,      // the reply shows the logout link
    refused,       // the portal answered with its login page again
    not_the_page,  // a page without the logout link that is not the login page either (a
                   // maintenance notice): says nothing about the account
    failed,        // an error reply: says nothing about the account
    unreachable,   // no reply at all
};

// Posts the login form.
LoginPost submit_login(const PortalConnection& portal, const std::string& account_cipher,
                       const std::string& password_cipher);

enum class LoginCheck {
    logged_in,      // the student-information page shows a student; login_name is set
    not_logged_in,  // the portal answered with its login page, or the student page without
                    // a logged-in student
    // The check says nothing about the account:
    unreachable,   // no reply at all
    failed,        // an error reply
    not_the_page,  // a page that is neither the student page nor the login page
};

// Reads the student-information page; sets login_name when it shows a logged-in student.
LoginCheck check_login(const PortalConnection& portal, PortalSession& session);
// What a check that said nothing about the account got, as a read's outcome.
ReadOutcome outcome_of(LoginCheck check);

// Sends the logout request; its page is ignored. True when the portal received it. It is
// sent even while the program closes, and waits at most a moment: a stalled portal must not
// keep a closing program alive.
bool log_out(const PortalConnection& portal);
inline constexpr std::chrono::milliseconds logout_time_limit{1500};

// The pure parts, for tests.
bool page_shows_logged_in(std::string_view student_info_page);
// The page has the login-name cell every student page has, logged in or not.
bool page_is_student_info(std::string_view page);
std::string login_name_from(std::string_view student_info_page);

}  // namespace velmora

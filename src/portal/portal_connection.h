#pragma once
// The two hosts the portal is reached at, and the requests every conversation makes.
// Every address is "http://" + host + a fixed path and query.

#include <string>
#include <string_view>

#include "web/http_client.h"

namespace velmora {

// What a read of a portal page got. Only an answer says anything about the student: the
// others say nothing, and a caller decides nothing on them.
enum class ReadOutcome {
    answer,        // a 2xx reply with the page asked for
    failed,        // the portal replied, with an error status or an empty body
    unreachable,   // no reply came at all
    logged_out,    // the portal answered with its login page
    not_the_page,  // a 2xx reply without the shape of the page asked for (a maintenance
                   // notice, a changed layout)
};

struct PortalReply {
    std::string body;
    ReadOutcome outcome = ReadOutcome::unreachable;

    bool is_answer() const { return outcome == ReadOutcome::answer; }
};

// Marks a reply that came but is not the page asked for, and logs the start of its text
// (tags and runs of blanks removed, UTF-8, control bytes gone) so a user can see what came.
ReadOutcome not_the_page(std::string_view page, std::string_view address);
// The start of a page's text as a user would read it, at most `characters` long, UTF-8.
std::string page_excerpt(std::string_view page, size_t characters);
// Every list page of the portal holds its rows in a table; a table without rows is a real
// empty list, a page without one is no list at all.
bool has_table(std::string_view page);

// The portal shows its login page (the form posting to its login address) to a visitor
// without a session.
bool is_login_page(std::string_view page);

struct PortalHosts {
    std::string portal_host;   // from the notice record, blanks removed
    std::string builtin_host;  // a setting; the student pages always live here
};

// The portal's usual host, the default of the built-in host setting.
extern const char* const default_builtin_portal_host;

class PortalConnection {
public:
    PortalConnection(const HttpClient& http, PortalHosts hosts);

    const PortalHosts& hosts() const { return hosts_; }

    std::string portal_address(std::string_view path) const;
    std::string builtin_address(std::string_view path) const;

    // The HTTP client is ending the program: failures now are not the portal's.
    bool closing() const;

    // The reply body of one request; empty when it failed. For requests whose reply is not read.
    std::string get_body(const std::string& address) const;
    // For requests whose page is not read but whose arrival matters: false when no reply came
    // (a refused enrolment may well answer an error status; that is the portal's answer).
    bool get_reaches(const std::string& address, std::string* body = nullptr) const;
    bool post_reaches(const std::string& address, const std::string& body = {},
                   std::string* reply = nullptr) const;
    // A reply whose text decides something: answer only with a 2xx status (the login page
    // included: the caller reads the text); failed or unreachable otherwise.
    ReadOutcome post_outcome(const std::string& address, std::string& reply) const;

    // One read of a page, with what it got; failures are logged.
    PortalReply read_page(const std::string& address) const;
    // The program's last request (its logout): sent even while it closes, and bounded in time.
    PortalReply read_last_page(const std::string& address, std::chrono::milliseconds timeout) const;
    PortalReply read_posted_page(const std::string& address, const std::string& body = {}) const;

private:
    const HttpClient& http_;
    PortalHosts hosts_;
};

}  // namespace velmora

#pragma once
// The two hosts the portal is reached at, and the requests every conversation makes.
// Every address is "http://" + host + a fixed path and query.

#include <string>
#include <string_view>

#include "web/http_client.h"

namespace velmora {

// What a read of a portal page got. Only an answer says anything about the student: a
// failed request or the portal's login page (the session was lost) says nothing.
enum class ReadOutcome {
    answer,      // a 2xx reply with a body that is not the login page
    failed,      // no reply, an error status or an empty body
    logged_out,  // the portal answered with its login page
};

struct PortalReply {
    std::string body;
    ReadOutcome outcome = ReadOutcome::failed;

    bool is_answer() const { return outcome == ReadOutcome::answer; }
};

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

    // The reply body of one request; empty when it failed. For requests whose reply is not read.
    std::string get(const std::string& address) const;
    std::string post(const std::string& address, const std::string& body = {}) const;
    // For requests whose page is not read but whose arrival matters: false when no reply came
    // (a refused enrolment may well answer an error status; that is the portal's answer).
    bool sent_get(const std::string& address, std::string* body = nullptr) const;
    bool sent_post(const std::string& address, const std::string& body = {},
                   std::string* reply = nullptr) const;
    // A reply whose text decides something: it must have come with a 2xx status.
    bool answered_post(const std::string& address, std::string& reply) const;

    // One read of a page, with what it got; failures are logged.
    PortalReply read_get(const std::string& address) const;
    // The program's last request (its logout): sent even while it closes, and bounded in time.
    PortalReply last_get(const std::string& address, std::chrono::milliseconds timeout) const;
    PortalReply read_post(const std::string& address, const std::string& body = {}) const;

private:
    const HttpClient& http_;
    PortalHosts hosts_;
};

}  // namespace velmora

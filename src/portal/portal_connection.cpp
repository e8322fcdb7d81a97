#include "portal/portal_connection.h"

#include "base/log.h"

namespace velmora {

// The real portal's name goes in velmora.ini; a reserved name never reaches a stranger.
const char* const default_builtin_portal_host = "www.cadre-portal.example";

PortalConnection::PortalConnection(const HttpClient& http, PortalHosts hosts)
    : http_(http), hosts_(std::move(hosts)) {}

std::string PortalConnection::portal_address(std::string_view path) const {
    return "http://" + hosts_.portal_host + std::string(path);
}

std::string PortalConnection::builtin_address(std::string_view path) const {
    return "http://" + hosts_.builtin_host + std::string(path);
}

std::string PortalConnection::get(const std::string& address) const {
    return http_.fetch_page({.url = address}).body;
}

std::string PortalConnection::post(const std::string& address, const std::string& body) const {
    return http_.fetch_page({.url = address, .method = HttpMethod::post, .body_text = body}).body;
}

bool PortalConnection::sent_get(const std::string& address, std::string* body) const {
    HttpResponse response = http_.fetch_page({.url = address});
    if (body) {
        *body = std::move(response.body);
    }
    return response.error.empty() && response.status != 0;
}

bool PortalConnection::sent_post(const std::string& address, const std::string& body,
                                 std::string* reply) const {
    HttpResponse response =
        http_.fetch_page({.url = address, .method = HttpMethod::post, .body_text = body});
    if (reply) {
        *reply = std::move(response.body);
    }
    return response.error.empty() && response.status != 0;
}

bool PortalConnection::answered_post(const std::string& address, std::string& reply) const {
    HttpResponse response = http_.fetch_page({.url = address, .method = HttpMethod::post});
    reply = std::move(response.body);
    return response.completed();
}

bool is_login_page(std::string_view page) {
    // The login form posts to the login address with a password field; a logged-in page
    // shows the logout link instead.
    return page.find("j_security_check") != std::string_view::npos &&
           page.find("j_password") != std::string_view::npos &&
           page.find("注销退出") == std::string_view::npos;
}

namespace {

PortalReply judged(HttpResponse response, const std::string& address) {
    PortalReply reply;
    if (!response.completed()) {
        // fetch_page has logged a transfer that failed; an error status is ours to name.
        if (response.error.empty()) {
            log_warning("portal: " + address_for_log(address) + " answered status " +
                        std::to_string(response.status));
        }
        return reply;
    }
    if (response.body.empty()) {
        log_warning("portal: " + address_for_log(address) + " answered an empty page");
        return reply;
    }
    reply.outcome = is_login_page(response.body) ? ReadOutcome::logged_out : ReadOutcome::answer;
    if (reply.outcome == ReadOutcome::logged_out) {
        log_warning("portal: " + address_for_log(address) + " answered its login page");
    }
    reply.body = std::move(response.body);
    return reply;
}

}  // namespace

PortalReply PortalConnection::read_get(const std::string& address) const {
    return judged(http_.fetch_page({.url = address}), address);
}

PortalReply PortalConnection::last_get(const std::string& address,
                                       std::chrono::milliseconds timeout) const {
    return judged(http_.fetch_page({.url = address, .timeout = timeout, .while_closing = true}),
                  address);
}

PortalReply PortalConnection::read_post(const std::string& address, const std::string& body) const {
    return judged(http_.fetch_page({.url = address, .method = HttpMethod::post, .body_text = body}),
                  address);
}

}  // namespace velmora

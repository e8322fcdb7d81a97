#include "portal/portal_connection.h"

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

}  // namespace velmora

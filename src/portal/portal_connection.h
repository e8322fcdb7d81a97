#pragma once
// The two hosts the portal is reached at, and the requests every conversation makes.
// Every address is "http://" + host + a fixed path and query.

#include <string>
#include <string_view>

#include "web/http_client.h"

namespace velmora {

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

    // The reply body of one request; empty when it failed.
    std::string get(const std::string& address) const;
    std::string post(const std::string& address, const std::string& body = {}) const;

private:
    const HttpClient& http_;
    PortalHosts hosts_;
};

}  // namespace velmora

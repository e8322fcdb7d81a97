/*
 * Copies the proxy settings out of the environment and picks one for an address by its scheme.
 */
#include "web/proxy_environment.h"

#include <cstdlib>

namespace velmora {
namespace {

// An empty variable counts as unset, so the upper-case name is tried next; a null `upper` means
// there is none.
std::string variable(const char* lower, const char* upper) {
    if (const char* v = std::getenv(lower); v != nullptr && *v != '\0') {
        return v;
    }
    if (upper != nullptr) {
        if (const char* v = std::getenv(upper); v != nullptr && *v != '\0') {
            return v;
        }
    }
    return {};
}

}  // namespace

ProxyEnvironment ProxyEnvironment::read() {
    // The order must match the struct's fields, which are filled by position.
    return {variable("http_proxy", nullptr), variable("https_proxy", "HTTPS_PROXY"),
            variable("all_proxy", "ALL_PROXY"), variable("no_proxy", "NO_PROXY")};
}

std::string ProxyEnvironment::proxy_for(std::string_view url) const {
    const bool secure =
        url.size() >= 6 && (url.substr(0, 6) == "https:" || url.substr(0, 6) == "HTTPS:");
    const std::string& specific = secure ? https : http;
    // The exceptions in no_proxy are not applied here.
    return specific.empty() ? all : specific;
}

}  // namespace velmora

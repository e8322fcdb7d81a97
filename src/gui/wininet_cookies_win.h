#pragma once
// The WebBrowser control keeps its cookies in WinINet's store, which tells nobody of a
// change: the jar's cookies are written there before the control navigates, and what pages
// set there is read back into the jar when a page completes, so a login in the control is
// the engine's session and the engine's session is the control's. HttpOnly cookies travel
// too. Cookies are never logged. Windows only.

#include <map>
#include <string>
#include <vector>

#include "web/cookie_jar.h"

namespace velmora {

class WinInetCookies {
public:
    explicit WinInetCookies(CookieJar& jar) : jar_(jar) {}

    // Every cookie of the jar into WinINet's store.
    void to_browser();
    // What WinINet sends to `host` ("host" or "host:port") into the jar: a new or changed
    // value is set, a cookie the bridge had written that is gone there is removed.
    void from_browser(const std::string& host);

private:
    CookieJar& jar_;
    // name → value, per host, as last written to or read from WinINet.
    std::map<std::string, std::map<std::string, std::string>> known_;
};

// "a=1; b=2" as WinINet gives them, in order; a pair without "=" is a value of no name.
std::vector<std::pair<std::string, std::string>> cookie_pairs(const std::string& header);
// The cookie's data as InternetSetCookieEx takes it ("v; domain=.x; path=/; HttpOnly").
std::string wininet_cookie_data(const Cookie& cookie);

}  // namespace velmora

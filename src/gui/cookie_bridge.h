#pragma once
// Keeps the browser profile's cookie store and the process's CookieJar one store: a cookie
// a fetch_page reply sets reaches the browser, and a cookie a page sets reaches fetch_page.
// Host-only and domain cookies keep their kind, HttpOnly survives, removals travel too, and
// the bridge ignores the echoes of its own writes. It never logs a cookie.

#include <QObject>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "web/cookie_jar.h"

class QNetworkCookie;
class QWebEngineCookieStore;

namespace velmora {

class CookieBridge : public QObject {
public:
    // Lives on the GUI thread with the store.
    CookieBridge(CookieJar& jar, QWebEngineCookieStore* store, QObject* parent = nullptr);
    ~CookieBridge() override;

    // Copies the jar's changes into the browser now; browser windows call it before they
    // navigate, so a cookie a reply has just set is there for the navigation.
    void sync_to_browser();

private:
    using Key = std::tuple<std::string, std::string, std::string>;  // name, domain, path
    static Key key_of(const Cookie& cookie);
    void from_browser(const QNetworkCookie& cookie, bool removed);

    CookieJar& jar_;
    QWebEngineCookieStore* store_;
    int subscription_ = 0;
    std::map<Key, Cookie> in_browser_;     // what the browser has, as far as the bridge knows
    std::multiset<std::string> expected_;  // echoes of the bridge's own writes to ignore
};

// QNetworkCookie <-> Cookie, for the bridge and its tests.
QNetworkCookie to_network_cookie(const Cookie& cookie);
Cookie from_network_cookie(const QNetworkCookie& cookie);

}  // namespace velmora

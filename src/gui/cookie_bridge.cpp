#include "gui/cookie_bridge.h"

#include <QDateTime>
#include <QMetaObject>
#include <QNetworkCookie>
#include <QPointer>
#include <QUrl>
#include <QWebEngineCookieStore>

namespace velmora {
namespace {

// The text that tells an echo from a change: the whole cookie as the store reports it.
std::string echo_text(const Cookie& c, bool removed) {
    return (removed ? "-" : "+") + c.name + "\t" + c.domain + "\t" + c.path + "\t" +
           (removed ? "" : c.value) + "\t" + (c.host_only ? "h" : "d");
}

QUrl origin_of(const Cookie& c) {
    return QUrl(QString::fromStdString((c.secure ? "https://" : "http://") + c.domain + "/"));
}

}  // namespace

QNetworkCookie to_network_cookie(const Cookie& c) {
    QNetworkCookie n(QByteArray::fromStdString(c.name), QByteArray::fromStdString(c.value));
    // A host-only cookie has no domain of its own: the origin it is set with names the host.
    n.setDomain(c.host_only ? QString() : QString::fromStdString("." + c.domain));
    n.setPath(QString::fromStdString(c.path.empty() ? "/" : c.path));
    n.setSecure(c.secure);
    n.setHttpOnly(c.http_only);
    if (c.persistent()) {
        n.setExpirationDate(QDateTime::fromSecsSinceEpoch(c.expires));
    }
    return n;
}

Cookie from_network_cookie(const QNetworkCookie& n) {
    Cookie c;
    c.name = n.name().toStdString();
    c.value = n.value().toStdString();
    const std::string domain = n.domain().toStdString();
    c.host_only = domain.empty() || domain[0] != '.';
    c.domain = c.host_only ? domain : domain.substr(1);
    c.path = n.path().isEmpty() ? "/" : n.path().toStdString();
    c.secure = n.isSecure();
    c.http_only = n.isHttpOnly();
    c.expires = n.isSessionCookie() ? 0 : n.expirationDate().toSecsSinceEpoch();
    return c;
}

CookieBridge::Key CookieBridge::key_of(const Cookie& c) {
    return {c.name, c.domain, c.path};
}

CookieBridge::CookieBridge(CookieJar& jar, QWebEngineCookieStore* store, QObject* parent)
    : QObject(parent), jar_(jar), store_(store) {
    connect(store_, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& c) { from_browser(c, false); });
    connect(store_, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& c) { from_browser(c, true); });
    // A reply set cookies, on whatever thread made the request: sync on this thread.
    QPointer<CookieBridge> self(this);
    subscription_ = jar_.subscribe([self] {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (self)
                    self->sync_to_browser();
            },
            Qt::QueuedConnection);
    });
    // The store starts with the first page otherwise; the jar's cookies must be there for it.
    store_->loadAllCookies();
    sync_to_browser();
}

CookieBridge::~CookieBridge() {
    jar_.unsubscribe(subscription_);
}

void CookieBridge::sync_to_browser() {
    std::map<Key, Cookie> now;
    for (const auto& c : jar_.all()) {
        now[key_of(c)] = c;
    }
    for (const auto& [key, cookie] : in_browser_) {
        if (!now.count(key)) {
            expected_.insert(echo_text(cookie, true));
            store_->deleteCookie(to_network_cookie(cookie), origin_of(cookie));
        }
    }
    for (const auto& [key, cookie] : now) {
        auto known = in_browser_.find(key);
        if (known == in_browser_.end() ||
            to_netscape_line(known->second) != to_netscape_line(cookie)) {
            if (known != in_browser_.end()) {
                expected_.insert(
                    echo_text(known->second, true));  // the store drops the old one first
            }
            expected_.insert(echo_text(cookie, false));
            store_->setCookie(to_network_cookie(cookie), origin_of(cookie));
        }
    }
    in_browser_ = std::move(now);
}

void CookieBridge::from_browser(const QNetworkCookie& network_cookie, bool removed) {
    const Cookie cookie = from_network_cookie(network_cookie);
    auto echo = expected_.find(echo_text(cookie, removed));
    if (echo != expected_.end()) {
        expected_.erase(echo);  // the bridge's own write coming back
        return;
    }
    if (removed) {
        in_browser_.erase(key_of(cookie));
        jar_.remove(cookie);
    } else {
        in_browser_[key_of(cookie)] = cookie;
        jar_.set(cookie);
    }
}

}  // namespace velmora

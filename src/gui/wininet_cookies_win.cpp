#include "gui/wininet_cookies_win.h"

#include <windows.h>
#include <wininet.h>

#include <QDateTime>
#include <QString>

#include <optional>
#include <set>

namespace velmora {
namespace {

std::wstring wide(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdWString();
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string without_port(const std::string& host) {
    const size_t colon = host.rfind(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

// The jar's cookie that a page of `domain` would be sent under this name.
const Cookie* sent_to(const std::vector<Cookie>& cookies, const std::string& domain,
                      const std::string& name) {
    for (const Cookie& c : cookies) {
        const bool matches =
            c.domain == domain ||
            (!c.host_only && domain.size() > c.domain.size() &&
             domain.compare(domain.size() - c.domain.size(), c.domain.size(), c.domain) == 0 &&
             domain[domain.size() - c.domain.size() - 1] == '.');
        if (c.name == name && matches) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> cookie_pairs(const std::string& header) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t at = 0;
    while (at <= header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string::npos) {
            end = header.size();
        }
        const std::string part = trimmed(header.substr(at, end - at));
        if (!part.empty()) {
            const size_t equals = part.find('=');
            if (equals == std::string::npos) {
                pairs.emplace_back(std::string(), part);
            } else {
                pairs.emplace_back(trimmed(part.substr(0, equals)), part.substr(equals + 1));
            }
        }
        at = end + 1;
    }
    return pairs;
}

std::string wininet_cookie_data(const Cookie& c) {
    std::string data = c.value;
    if (!c.host_only) {
        data += "; domain=." + c.domain;
    }
    data += "; path=" + (c.path.empty() ? std::string("/") : c.path);
    if (c.persistent()) {
        data += "; expires=" + QDateTime::fromSecsSinceEpoch(c.expires, Qt::UTC)
                                   .toString(QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                                   .toStdString();
    }
    if (c.secure) {
        data += "; secure";
    }
    if (c.http_only) {
        data += "; HttpOnly";
    }
    return data;
}

void WinInetCookies::to_browser() {
    for (const Cookie& c : jar_.all()) {
        const std::string url = (c.secure ? "https://" : "http://") + c.domain +
                                (c.path.empty() ? std::string("/") : c.path);
        const DWORD done = InternetSetCookieExW(wide(url).c_str(), wide(c.name).c_str(),
                                                wide(wininet_cookie_data(c)).c_str(),
                                                c.http_only ? INTERNET_COOKIE_HTTPONLY : 0, 0);
        if (done != COOKIE_STATE_UNKNOWN && done != COOKIE_STATE_REJECT) {
            known_[c.domain][c.name] = c.value;
        }
    }
}

namespace {

// What WinINet sends to `url`, HttpOnly cookies included; nullopt when it cannot be read (a
// store that says nothing is not a store without cookies).
std::optional<std::string> cookies_sent_to(const std::string& url) {
    const std::wstring address = wide(url);
    DWORD size = 0;
    if (!InternetGetCookieExW(address.c_str(), nullptr, nullptr, &size, INTERNET_COOKIE_HTTPONLY,
                              nullptr)) {
        return GetLastError() == ERROR_NO_MORE_ITEMS ? std::optional<std::string>(std::string())
                                                     : std::nullopt;
    }
    std::wstring text(size + 1, L'\0');
    if (!InternetGetCookieExW(address.c_str(), nullptr, text.data(), &size, INTERNET_COOKIE_HTTPONLY,
                              nullptr)) {
        return std::nullopt;
    }
    text.resize(wcsnlen(text.c_str(), text.size()));
    return QString::fromStdWString(text).toStdString();
}

}  // namespace

void WinInetCookies::from_browser(const std::string& host) {
    const std::string domain = without_port(host);
    const std::vector<Cookie> cookies = jar_.all();
    // The site's root, and every path and scheme the jar's cookies of the site live under: a
    // cookie of /student is not sent to /, a secure one not over http.
    std::set<std::string> urls = {"http://" + domain + "/"};
    for (const Cookie& c : cookies) {
        if (sent_to({c}, domain, c.name) != nullptr) {
            // A page under the path: "/student" itself is not one to every store.
            std::string path = c.path.empty() ? "/" : c.path;
            if (path.back() != '/') {
                path += '/';
            }
            urls.insert((c.secure ? "https://" : "http://") + domain + path);
        }
    }
    std::map<std::string, std::string>& known = known_[domain];
    std::set<std::string> seen;
    bool read_all = true;
    for (const std::string& url : urls) {
        const std::optional<std::string> header = cookies_sent_to(url);
        if (!header) {
            read_all = false;
            continue;
        }
        for (const auto& [name, value] : cookie_pairs(*header)) {
            if (name.empty() || !seen.insert(name).second) {
                continue;  // the first is the most specific path's
            }
            const Cookie* have = sent_to(cookies, domain, name);
            const auto written = known.find(name);
            if (written != known.end() && written->second == value) {
                continue;  // as the jar wrote it: a newer value of the jar's own stays
            }
            if (have == nullptr) {
                Cookie fresh;
                fresh.name = name;
                fresh.value = value;
                fresh.domain = domain;
                jar_.set(fresh);
            } else if (have->value != value) {
                Cookie changed = *have;
                changed.value = value;
                jar_.set(changed);
            }
            known[name] = value;
        }
    }
    if (!read_all) {
        return;  // what could not be read is not taken for removed
    }
    // Written here before and gone there now: a page removed it (a logout, say).
    for (auto it = known.begin(); it != known.end();) {
        if (seen.count(it->first) == 0) {
            if (const Cookie* have = sent_to(cookies, domain, it->first)) {
                jar_.remove(*have);
            }
            it = known.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace velmora

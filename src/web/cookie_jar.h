#pragma once
// The process's one cookie store: curl's cookie engine behind a share handle, used by every
// request of every thread. Persistent cookies are kept in "cookies.txt" (Netscape format,
// "#HttpOnly_" kept) of the cookie folder given at start; session cookies stay in memory.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // without a leading dot
    std::string path = "/";
    bool host_only = true;  // false: also sent to the domain's subdomains
    bool secure = false;
    bool http_only = false;
    std::int64_t expires = 0;  // Unix seconds; 0 for a session cookie

    bool persistent() const { return expires != 0; }
    bool same_key(const Cookie& other) const {
        return name == other.name && domain == other.domain && path == other.path;
    }
};

class CookieJar {
public:
    // An empty folder keeps every cookie in memory only.
    explicit CookieJar(std::filesystem::path folder = {});
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

    std::vector<Cookie> all() const;
    // Adds the cookie or replaces the one with the same name, domain and path.
    void set(const Cookie& cookie);
    // Removes the cookie with the same name, domain and path, if any.
    void remove(const Cookie& cookie);

    // The callback runs on the requesting thread after a reply set cookies.
    using Listener = std::function<void()>;
    int subscribe(Listener listener);
    void unsubscribe(int id);

    // The folder remembers the account it was last used for (a digest, not the name): when
    // this is another one, the jar starts empty, so one account's copy never sends another's
    // persistent cookies after taking the same instance number. Call before the login.
    void begin_account(std::string_view account);

    // Rewrites the persistent file when its content changed (temporary file, then rename).
    void save() const;
    std::filesystem::path file() const;

    // For the HTTP client: makes an easy handle use this jar.
    void attach(void* easy_handle) const;
    // For the HTTP client: a reply carried Set-Cookie headers.
    void reply_set_cookies();

private:
    struct Share;
    void apply_line(const std::string& netscape_line) const;

    std::unique_ptr<Share> share_;
    std::filesystem::path folder_;
    mutable std::mutex save_mutex_;
    mutable std::string saved_text_;
    mutable std::mutex listeners_mutex_;
    std::map<int, Listener> listeners_;
    int next_listener_id_ = 1;
};

// Netscape cookie-file line of a cookie, and back (false when the line is no cookie).
std::string to_netscape_line(const Cookie& cookie);
bool from_netscape_line(const std::string& line, Cookie& cookie);

}  // namespace velmora

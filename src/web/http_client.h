#pragma once
// The one HTTP request operation of the system. Every request sends the same browser-like
// header block and agent, opens a fresh connection, never comes from a cache, and (unless
// the request keeps its own cookie text) takes and sends the cookies of the process's
// CookieJar. A failed request gives an empty body; nothing throws.

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/cookie_jar.h"

namespace velmora {

enum class HttpMethod { get, post };

struct HttpRequest {
    // "http://" or "https://", host, optional ":port", path and query. No scheme means http;
    // text before the first "http://" is tolerated (only the Referer repeats it).
    std::string url;
    HttpMethod method = HttpMethod::get;
    std::string body_text;   // POST body, form-encoded by the caller
    std::string body_bytes;  // when non-empty, sent instead of body_text
    // Caller-kept cookies ("a=1; b=2"). When present, even empty, the CookieJar is not used
    // for this request; the reply's cookies are merged into the response's cookie_text.
    std::optional<std::string> cookie_text;
    std::string extra_headers;  // header lines joined by CR LF; they replace the defaults
    bool no_redirect = false;
    // Absent: straight to the host, whatever proxy the machine has. Present: this proxy for
    // http addresses only.
    std::optional<std::string> proxy;
    // A bound on the whole request, redirects included; none: the client's request deadline.
    std::optional<std::chrono::milliseconds> timeout;
    // Sent even after close(): the program's last words to the portal (its logout).
    bool while_closing = false;
};

struct HttpResponse {
    std::string body;                        // GBK when the page was UTF-8; empty on failure
    std::string set_cookies;                 // "name=value; " for each Set-Cookie line
    std::string location;                    // the last Location value, else a copy of raw_headers
    std::string raw_headers;                 // status line and headers, CR LF each, empty line last
    std::optional<std::string> cookie_text;  // the request's cookie text, merged
    // What happened, so that a caller can tell a failure from a page that holds nothing.
    long status = 0;    // of the last reply; 0 when none arrived
    std::string error;  // curl's reason when the transfer failed, else empty

    // The request completed with a 2xx reply.
    bool completed() const { return error.empty() && status >= 200 && status < 300; }
};

struct HttpOptions {
    std::chrono::seconds connect_timeout{30};
    // A transfer that moves no byte for this long ends, with an empty body.
    std::chrono::seconds stall_timeout{60};
    // Bound on redirects followed for one request, and on repeated 301 replies.
    int max_redirects = 10;
    // "host:port:address" entries answered without a name lookup, so that a test or the
    // demo can give the simulated portal the portal's two host names.
    std::vector<std::string> resolve;
    // Every request ends by this deadline, redirects included: a reply that trickles a byte
    // now and then would otherwise never end.
    std::chrono::milliseconds request_timeout{std::chrono::seconds(60)};
    // A body larger than this is a failed request, not a page to keep in memory.
    size_t max_body_bytes = 16u << 20;
};

class HttpClient {
public:
    explicit HttpClient(CookieJar& jar, HttpOptions options = {});

    HttpResponse fetch_page(const HttpRequest& request) const;

    // The program is ending: transfers under way end at once (their connections are shut
    // down) and new ones fail, except those sent `while_closing`. Any thread.
    void close();
    bool closing() const { return closing_; }

    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

private:
    // The sockets of transfers under way, so close() can cut them; curl's callbacks reach it.
    struct OpenSockets;

    HttpResponse fetch_once(const HttpRequest& request,
                            std::chrono::steady_clock::time_point deadline) const;

    CookieJar& jar_;
    HttpOptions options_;
    std::atomic<bool> closing_{false};
    std::unique_ptr<OpenSockets> sockets_;
    std::string no_proxy_;  // the environment's, read once where the client is made
};

// The agent of every request that does not name its own.
extern const char* const default_user_agent;

// Merges new cookies into caller-kept cookie text: new ones first and replacing old ones of
// the same name, "=deleted" ones dropped, repeats removed. Returns and stores the result.
std::string merge_cookie_text(std::string& jar_text, std::string new_text);

// Host part, lower-cased, with ":port" when asked and present.
std::string url_host(std::string_view url, bool keep_port);
// The port to connect to: the given one, else 443 for https and 80 otherwise.
int url_port(std::string_view url);
// Path with query, beginning with "/".
std::string url_path(std::string_view url);
// What follows the first ":" of a header line, blanks trimmed.
std::string header_value(std::string_view line);

}  // namespace velmora

/*
 * Performs HTTP requests through curl on the calling thread. fetch_page fixes one deadline and
 * calls fetch_once, which makes one transfer for each redirect it follows and fills an
 * HttpResponse from the last reply; fetch_page then repeats the request for a 301 still left over,
 * and turns UTF-8 pages into GBK. A request uses the shared CookieJar when its cookie_text is
 * null, and otherwise its own text, which comes back merged with the reply's cookies. close() can
 * stop transfers running on other threads, through a flag curl polls and by shutting their sockets
 * down.
 */
#include "web/proxy_environment.h"
#include "web/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <vector>

#include "base/blanks.h"
#include "base/log.h"
#include "web/curl_handles.h"
#include "web/curl_system.h"
#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora {

const char* const default_user_agent =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; Zelvo; .NET CLR 2.0.50727; "
    ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)";

namespace {

// A longer header block is dropped whole, not cut: raw_headers then stays empty, and location and
// set_cookies with it.
constexpr size_t raw_headers_limit = 4999;
constexpr size_t utf8_marker_window = 499;  // the marker may start at offsets 0 to 498

// Changes only A to Z, whatever the locale, and keeps the length, so an offset found in the
// lowered copy fits the original text; url_path relies on that.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return out;
}

// `prefix` must be given in lower case, since only the text is lowered.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == prefix;
}

// An empty piece in the middle is kept, one at the end is not: "a;;b;" split at ";" gives "a", ""
// and "b".
std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> items;
    if (text.empty()) {
        return items;
    }
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            if (start < text.size()) {
                items.emplace_back(text.substr(start));
            }
            break;
        }
        items.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    return items;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += items[i];
    }
    return out;
}

std::string cookie_name(std::string_view item) {
    return trim_blanks(item.substr(0, item.find('=')));
}

// curl refuses blanks and control bytes in an address and takes "#" for the start of a
// fragment, which it would not send; a browser sends them escaped.
std::string escaped_for_curl(std::string_view path) {
    std::string out;
    for (unsigned char c : path) {
        // "%" is left alone, so an address that is already escaped is not escaped twice. "/a b#c"
        // becomes "/a%20b%23c".
        if (c <= 0x20 || c >= 0x7F || c == '#') {
            out += '%';
            append_hex(out, c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string agent_for(std::string_view extra_headers) {
    if (ascii_lower(extra_headers).find("user-agent:") == std::string::npos) {
        return default_user_agent;
    }
    std::string agent = trim_blanks(text_between(extra_headers, "User-Agent:", "\r\n"));
    return agent.empty() ? header_value(extra_headers) : agent;
}

// Fills gaps only: a header found in extra_headers is not added again. With "Accept: text/html"
// given, the block gains Referer, Accept-Language and Content-Type but no second Accept.
std::string header_block(const HttpRequest& request) {
    std::string block = request.extra_headers;
    auto append = [&block](const std::string& line) {
        block += block.empty() ? line : "\r\n" + line;
    };
    if (block.find("Referer:") == std::string::npos) {
        append("Referer: " + request.url);
    }
    if (block.find("Accept:") == std::string::npos) {
        append("Accept: */*");
    }
    if (block.find("Accept-Language:") == std::string::npos) {
        append("Accept-Language: zh-cn");
    }
    if (block.find("Content-Type:") == std::string::npos) {
        append("Content-Type: application/x-www-form-urlencoded");
    }
    // A cookie_text that is present but empty adds no Cookie line, and fetch_once does not attach
    // the jar for it either.
    if (request.cookie_text && !request.cookie_text->empty()) {
        append("Cookie: " + *request.cookie_text);
    }
    return block;
}

// Collects one transfer's reply; curl's callbacks reach it through the `self` pointer.
struct Transfer {
    std::string body;
    std::string headers;  // of the last reply only
    bool saw_set_cookie = false;
    size_t max_body = 0;
    bool too_big = false;

    static size_t on_body(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        // Checked before appending, so the body never grows past max_body; a reply of exactly that
        // size is still accepted.
        if (t->body.size() + size * count > t->max_body) {
            t->too_big = true;
            return 0;  // curl ends the transfer with a write error
        }
        t->body.append(data, size * count);
        return size * count;
    }

    static size_t on_header(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            t->headers.clear();  // an interim reply (100 Continue) is not the answer
        }
        // Line ends are taken off and "\r\n" put back, so a header that ended in a bare "\n" looks
        // like the others and fetch_once can split the block at "\r\n".
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        if (starts_with_ci(line, "set-cookie:")) {
            t->saw_set_cookie = true;
        }
        t->headers.append(line);
        t->headers.append("\r\n");
        return size * count;
    }
};

// The reply as the caller gets it: a UTF-8 page is made GBK.
HttpResponse finished(HttpResponse response) {
    // The marker counts near the start of the body or anywhere in the headers; a later mention in
    // the page text does not trigger the conversion.
    const size_t marker = response.body.find("charset=utf-8");
    if ((marker != std::string::npos && marker < utf8_marker_window) ||
        response.raw_headers.find("charset=utf-8") != std::string::npos) {
        response.body = utf8_body_to_gbk(response.body);
    }
    return response;
}

// curl's progress callback: a non-zero answer ends the transfer.
struct ClosingWatch {
    // Points at the client's own flag, so a close() during the transfer is seen at the next
    // callback.
    const std::atomic<bool>* closing;
    bool while_closing;

    static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        const auto* watch = static_cast<const ClosingWatch*>(self);
        return (!watch->while_closing && watch->closing->load()) ? 1 : 0;
    }
};

// Between transfers the kept handle holds no cookie share: a share in use cannot be freed
// with its jar, and a request that brings its own cookie text must not see the jar's.
// The cookie engine's list of files to read is freed here too: curl_easy_reset would drop it
// without freeing it, a small leak at every request.
struct LeaveShare {
    CURL* easy;
    ~LeaveShare() {
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
    }
};

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// curl opens and closes every socket of a transfer through these, so that close() can shut
// down the ones in use: a transfer waiting on a stalled portal then ends at once, not at the
// next progress callback or time-out.
struct HttpClient::OpenSockets {
    std::mutex mutex;
    std::set<curl_socket_t> open;
    // Once set it stays set, and on_open refuses every further socket.
    bool closing = false;

    static curl_socket_t on_open(void* self, curlsocktype, curl_sockaddr* address) {
        auto* sockets = static_cast<OpenSockets*>(self);
        // The lock is held from the test of `closing` to the insert, so close() cannot slip in
        // between and miss a new socket.
        std::lock_guard lock(sockets->mutex);
        if (sockets->closing) {
            return CURL_SOCKET_BAD;
        }
        const curl_socket_t fd =
            open_socket(address->family, address->socktype, address->protocol);
        if (fd != CURL_SOCKET_BAD) {
            sockets->open.insert(fd);
        }
        return fd;
    }
    // Closed under the lock, so close() never shuts down a number already given to a new file.
    static int on_close(void* self, curl_socket_t fd) {
        auto* sockets = static_cast<OpenSockets*>(self);
        std::lock_guard lock(sockets->mutex);
        sockets->open.erase(fd);
        return close_socket(fd);
    }
};

// The jar is held by reference and must outlive the client. no_proxy is read here once and handed
// to every transfer.
HttpClient::HttpClient(CookieJar& jar, HttpOptions options)
    : jar_(jar),
      options_(options),
      sockets_(std::make_unique<OpenSockets>()),
      no_proxy_(ProxyEnvironment::read().no_proxy) {
    ensure_curl_global();
}

// Defined here because the unique_ptr needs the whole OpenSockets type to delete it.
HttpClient::~HttpClient() = default;

// The flag goes up first, which stops new requests and the progress callbacks. Under the lock, a
// socket being opened at the same moment is then either already in the set and shut down here, or
// refused by on_open. Sockets are only shut down: curl still closes each one itself, through
// on_close.
void HttpClient::close() {
    closing_ = true;
    std::lock_guard lock(sockets_->mutex);
    sockets_->closing = true;
    for (const curl_socket_t fd : sockets_->open) {
        shut_down_socket(fd);
    }
}

HttpResponse HttpClient::fetch_page(const HttpRequest& request) const {
    // One deadline for all repeats and redirects together; a repeat does not start the clock
    // again.
    const auto deadline =
        std::chrono::steady_clock::now() + request.timeout.value_or(options_.request_timeout);
    HttpRequest current = request;
    for (int repeats = 0;; ++repeats) {
        HttpResponse response = fetch_once(current, deadline);
        // fetch_once copies the raw headers into location when the reply named none, so equal
        // texts mean there is no Location.
        const bool has_location = response.location != response.raw_headers;
        // Matches a status line such as "HTTP/1.1 301 Moved Permanently" and gives "301". Such a
        // reply gets this far when fetch_once did not follow it, for example because no_redirect
        // was set.
        const std::string status = text_between(response.raw_headers, "HTTP/1.1 ", " Moved");
        if (status == "301" && has_location && repeats < options_.max_redirects) {
            // The portal's moved pages name only the new site: the path is this request's.
            const std::string next = response.location + url_path(current.url);
            if (starts_with_ci(current.url, "https") && !starts_with_ci(next, "https")) {
                return finished(std::move(response));  // a secure page never continues in clear
            }
            // The port counts as part of the site: a.b and a.b:8080 are two different ones.
            if (url_host(next, true) != url_host(current.url, true)) {
                // Another site gets the address only: no form body and no caller-kept cookies.
                current.method = HttpMethod::get;
                current.body_text.clear();
                current.body_bytes.clear();
                if (current.cookie_text) {
                    // Empty rather than null: null would make the next request use the jar.
                    current.cookie_text = std::string{};
                }
            } else {
                // Carries the cookies this reply set into the repeat; null stays null, and the jar
                // goes on serving the request.
                current.cookie_text = response.cookie_text;
            }
            current.url = next;
            continue;
        }
        return finished(std::move(response));
    }
}

// Makes one transfer for each hop, all within `deadline`. A failure is reported in response.error,
// not thrown; if a reply had begun, its status and headers are still filled in, with an empty
// body.
HttpResponse HttpClient::fetch_once(const HttpRequest& request,
                                    std::chrono::steady_clock::time_point deadline) const {
    HttpResponse response;
    // Copied first, so the early returns below also give the caller its cookie text back.
    response.cookie_text = request.cookie_text;
    const bool post = request.method == HttpMethod::post;
    const char* method_word = post ? "POST" : "GET";
    const bool https = starts_with_ci(request.url, "https");
    const std::string log_address = address_for_log(request.url);

    const std::string agent = agent_for(request.extra_headers);
    HeaderList headers;
    for (const auto& line : split(header_block(request), "\r\n")) {
        // release() must come first: the append returns the head of the same list, and reset()
        // would otherwise free the list it is about to keep.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    }
    // curl would otherwise wait for "100 Continue" before larger bodies.
    headers.reset(curl_slist_append(headers.release(), "Expect:"));
    HeaderList resolve;
    for (const auto& entry : options_.resolve) {
        resolve.reset(curl_slist_append(resolve.release(), entry.c_str()));
    }
    // body_bytes wins when both are filled.
    const std::string& body = request.body_bytes.empty() ? request.body_text : request.body_bytes;
    // Later closing is caught by the progress callback and on_open; this test spares a request
    // that has not started yet.
    if (closing_ && !request.while_closing) {
        response.error = "the program is closing";
        return response;
    }
    ClosingWatch watch{&closing_, request.while_closing};

    // An address without a scheme is taken as plain http. The host comes out in lower case, and
    // the path keeps its case.
    std::string address = (https ? "https://" : "http://") + url_host(request.url, true) +
                          escaped_for_curl(url_path(request.url));
    // address and as_post change from hop to hop, while the header list, with its Referer, stays
    // the same for all of them.
    bool as_post = post;
    Transfer transfer;
    char error_text[CURL_ERROR_SIZE] = {};
    bool cookies_changed = false;

    for (int hop = 0;; ++hop) {
        // Rounded up, so 0.4 ms left becomes 1 ms: curl takes a time-out of 0 as no limit at all.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            response.error = "no whole reply within the request's time limit";
            log_warning(std::string("fetch_page: ") + method_word + " " + log_address + ": " +
                        response.error);
            transfer.body.clear();
            break;
        }
        CURL* h = thread_easy_handle();
        if (h == nullptr) {
            log_warning(std::string("fetch_page: ") + method_word + " " + log_address +
                        ": could not open a client session");
            response.error = "could not open a client session";
            return response;
        }
        // Lives for one pass of the loop, so the share is detached on every way out of it and
        // before the next hop resets the handle.
        LeaveShare leave{h};
        curl_easy_setopt(h, CURLOPT_URL, address.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        // Sends the path as it stands; curl would otherwise resolve "/../" and "/./" itself.
        curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
        // fetch_page looks for a status line that starts with "HTTP/1.1 ".
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        // Keeps curl from using signals for its time-outs, which is needed with several threads.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        // Closes the connection after the transfer. A kept one would stay in the thread's handle
        // with socket callbacks that point into this client.
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);  // redirects are followed below
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT,
                         static_cast<long>(options_.connect_timeout.count()));
        // Together with the next option: a transfer slower than 1 byte a second for stall_timeout
        // seconds is given up.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                         static_cast<long>(options_.stall_timeout.count()));
        curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
        // curl calls the progress function only when this is 0.
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        // An aborted transfer does not wait for a name lookup that hangs.
        curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &ClosingWatch::on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        // Refuses a reply whose announced length is over the limit; Transfer::on_body stops one
        // that announces none.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options_.max_body_bytes));
        // A while_closing request stays out of the socket set, so close() neither refuses nor
        // shuts down its connection.
        if (!request.while_closing) {
            curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &OpenSockets::on_open);
            curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, sockets_.get());
            curl_easy_setopt(h, CURLOPT_CLOSESOCKETFUNCTION, &OpenSockets::on_close);
            curl_easy_setopt(h, CURLOPT_CLOSESOCKETDATA, sockets_.get());
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        if (resolve) {
            curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
        }
        // Judged for the current hop, not the first address: a redirect from http to https stops
        // using the request's proxy.
        const bool over_https = starts_with_ci(address, "https");
        // "" switches off any proxy the environment names.
        const std::string proxy = (request.proxy && !over_https) ? *request.proxy : std::string{};
        curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        // Told, so that curl does not read no_proxy from the environment on this thread.
        curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy_.c_str());
        if (!request.cookie_text) {
            jar_.attach(h);
        }
        // curl keeps the pointer and does not copy the body, so `body` refers to the request's own
        // string, which outlives the transfer. The explicit size lets it hold zero bytes.
        if (as_post) {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
        } else {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        }
        // Nothing of an earlier hop may mix into this reply. max_body must be set again, as its
        // default of 0 would refuse the first byte.
        transfer = Transfer{};
        transfer.max_body = options_.max_body_bytes;
        error_text[0] = '\0';
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

        const CURLcode rc = curl_easy_perform(h);
        // Remembered across hops, since a redirect reply may set cookies and the last page none.
        // With the request's own cookie_text the jar was not attached and has not changed.
        cookies_changed = cookies_changed || (transfer.saw_set_cookie && !request.cookie_text);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        // A reply that began and then failed (too slow, too big, cut) still came: its status
        // tells the caller the portal was there.
        response.status = status;
        if (rc != CURLE_OK) {
            response.error = error_text[0] != '\0' ? error_text : curl_easy_strerror(rc);
            if (transfer.too_big || rc == CURLE_FILESIZE_EXCEEDED) {
                response.error = "the reply is larger than " +
                                  std::to_string(options_.max_body_bytes) + " bytes";
            }
            log_warning(std::string("fetch_page: ") + method_word + " " + log_address + ": " +
                        response.error);
            transfer.body.clear();
            break;
        }
        char* target = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &target);
        // Past the limit the redirect reply itself is the answer: with max_redirects at 2, hops 0
        // and 1 are followed and hop 2 is the last transfer.
        if (request.no_redirect || !is_redirect(status) || target == nullptr ||
            hop >= options_.max_redirects) {
            break;
        }
        // A secure page is never followed to a plain one; its redirect reply is the answer.
        if (over_https && !starts_with_ci(target, "https")) {
            break;
        }
        if (status <= 303) {
            as_post = false;  // as browsers do: 301, 302 and 303 continue with a GET
        } else if (as_post && url_host(target, true) != url_host(address, true)) {
            // 307 and 308 repeat the body: a login form must never go to another site.
            log_warning(std::string("fetch_page: ") + method_word + " " + log_address +
                        ": not following a redirect of the form to another host");
            break;
        }
        // Copies the text, which belongs to the handle and would not survive its reset on the next
        // pass.
        address = target;
    }
    // Reported once after the loop, when the handle has already left the share. The listeners run
    // on this thread.
    if (cookies_changed) {
        jar_.reply_set_cookies();
    }

    response.body = std::move(transfer.body);
    if (!transfer.headers.empty() && transfer.headers.size() <= raw_headers_limit) {
        response.raw_headers = std::move(transfer.headers);
    }
    for (const auto& line : split(response.raw_headers, "\r\n")) {
        if (line.find("Location:") != std::string::npos) {
            response.location = header_value(line);
        }
        // Only the name and value are kept: "Set-Cookie: id=7; Path=/" adds "id=7; " to the list.
        if (line.find("Set-Cookie") != std::string::npos) {
            // "a=1" without attributes has no ";" of its own.
            response.set_cookies +=
                trim_blanks(text_between(line + ";", "Set-Cookie:", ";")) + "; ";
        }
    }
    if (response.cookie_text) {
        merge_cookie_text(*response.cookie_text, response.set_cookies);
    }
    // The sign for "no Location" that fetch_page tests for.
    if (response.location.empty()) {
        response.location = response.raw_headers;
    }
    return response;
}

// New cookies come first and replace old ones of the same name; one whose value is "deleted"
// removes its cookie. With "a=1;b=2" in the jar text, "b=3;c=deleted;" gives "b=3; a=1". The
// result is both stored in jar_text and returned.
std::string merge_cookie_text(std::string& jar_text, std::string new_text) {
    jar_text = remove_blanks(jar_text);
    new_text = remove_blanks(new_text);
    std::vector<std::string> result = split(new_text, ";");
    for (const auto& item : split(jar_text, ";")) {
        const std::string name = cookie_name(item);
        bool named = std::any_of(result.begin(), result.end(),
                                 [&](const std::string& r) { return cookie_name(r) == name; });
        if (!named) {
            result.push_back(item);
        }
    }
    // Dropped only after the merge: until then a deleted item is what keeps the old cookie of that
    // name from being carried over.
    std::vector<std::string> kept;
    for (const auto& item : result) {
        if (!item.ends_with("=deleted")) {
            kept.push_back(item);
        }
    }
    std::vector<std::string> unique;
    for (const auto& item : split(join(kept, "; "), "; ")) {
        if (std::find(unique.begin(), unique.end(), item) == unique.end()) {
            unique.push_back(item);
        }
    }
    jar_text = join(unique, "; ");
    return jar_text;
}

// Always in lower case, so results can be compared directly. A missing scheme and a missing last
// slash are added first: "A.b:8080" gives "a.b:8080", or "a.b" without the port.
std::string url_host(std::string_view url, bool keep_port) {
    std::string lower = ascii_lower(url);
    if (!lower.ends_with('/')) {
        lower += '/';
    }
    std::string marker = "https://";
    if (!lower.starts_with("https://")) {
        marker = "http://";
        if (lower.find("http://") == std::string::npos) {
            lower = "http://" + lower;
        }
    }
    std::string host = text_between(lower, marker, "/");
    if (!keep_port) {
        host = host.substr(0, host.find(':'));
    }
    return host;
}

// An explicit port wins; otherwise the scheme decides, 443 for https and 80 for anything else.
int url_port(std::string_view url) {
    const std::string host = url_host(url, true);
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos) {
        return starts_with_ci(url, "https") ? 443 : 80;
    }
    return std::atoi(host.c_str() + colon + 1);
}

// Looks for the slash from the host onwards, so the two slashes of the scheme are passed over. The
// query stays with the path, and an address with nothing after the host gives "/".
std::string url_path(std::string_view url) {
    const std::string host = url_host(url, false);
    const std::string lower = ascii_lower(url);
    size_t at = lower.find(host);
    if (at == std::string::npos) {
        at = 0;
    }
    const size_t slash = url.find('/', at);
    return slash == std::string_view::npos ? std::string("/") : std::string(url.substr(slash));
}

// Cuts at the first colon only, so a value with colons of its own, such as an address, stays
// whole. A line without a colon gives an empty string.
std::string header_value(std::string_view line) {
    const size_t colon = line.find(':');
    return colon == std::string_view::npos ? std::string{} : trim_blanks(line.substr(colon + 1));
}

}  // namespace velmora

/*
 * Builds addresses on the two hosts, sends one request per call through the HTTP client and turns
 * what came back into something a conversation can act on. The page readers pass their reply
 * through judged(), which looks at the status, then completion, then the body, then whether it is
 * the login page. The other requests skip that sorting and give the raw body, a yes or no, or a
 * simpler outcome. The text helpers work on page bytes alone: is_login_page() serves judged(),
 * while has_table() and not_the_page() suit callers that know which page they asked for.
 */
#include "portal/portal_connection.h"

#include "base/log.h"
#include "web/text_codec.h"

namespace velmora {

// The real portal's name goes in velmora.ini; a reserved name never reaches a stranger.
const char* const default_builtin_portal_host = "www.cadre-portal.example";

// The client is held by reference, so it must outlive this connection; the hosts are moved in.
PortalConnection::PortalConnection(const HttpClient& http, PortalHosts hosts)
    : http_(http), hosts_(std::move(hosts)) {}

std::string PortalConnection::portal_address(std::string_view path) const {
    // The path is joined as it stands, so it must bring its own leading slash: host "h" and path
    // "/a?b=1" end in "h/a?b=1".
    return "http://" + hosts_.portal_host + std::string(path);
}

std::string PortalConnection::builtin_address(std::string_view path) const {
    return "http://" + hosts_.builtin_host + std::string(path);
}

std::string PortalConnection::get_body(const std::string& address) const {
    return http_.fetch_page({.url = address}).body;
}

bool PortalConnection::get_reaches(const std::string& address, std::string* body) const {
    HttpResponse response = http_.fetch_page({.url = address});
    // The body is handed over before the verdict, so *body is overwritten even when the result is
    // false.
    if (body) {
        *body = std::move(response.body);
    }
    // An error status such as 404 still counts as reached; an error text or status 0 does not.
    return response.error.empty() && response.status != 0;
}

bool PortalConnection::post_reaches(const std::string& address, const std::string& body,
                                 std::string* reply) const {
    HttpResponse response =
        http_.fetch_page({.url = address, .method = HttpMethod::post, .body_text = body});
    if (reply) {
        *reply = std::move(response.body);
    }
    return response.error.empty() && response.status != 0;
}

ReadOutcome PortalConnection::post_outcome(const std::string& address, std::string& reply) const {
    HttpResponse response = http_.fetch_page({.url = address, .method = HttpMethod::post});
    reply = std::move(response.body);
    // A completed reply with an empty body is an answer here, where judged() would call it failed.
    if (response.completed()) {
        return ReadOutcome::answer;
    }
    return response.status == 0 ? ReadOutcome::unreachable : ReadOutcome::failed;
}

bool PortalConnection::closing() const {
    return http_.closing();
}

bool has_table(std::string_view page) {
    // Any letter case: "<table", "<TABLE".
    for (size_t at = page.find('<'); at != std::string_view::npos; at = page.find('<', at + 1)) {
        // substr clips at the end of the page, so a "<tab" cut off there yields fewer than five
        // characters and is passed over. A closing "</table" does not match either, because its
        // five characters begin with the slash.
        const std::string_view rest = page.substr(at + 1, 5);
        if (rest.size() == 5) {
            std::string lower(rest);
            for (char& c : lower) {
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            }
            if (lower == "table") {
                return true;
            }
        }
    }
    return false;
}

// Tags are stripped from the raw bytes and the text is converted afterwards. That works because
// the second byte of a GBK pair is 0x40 or higher, so '<', '>' and the control bytes cannot be
// half of a character. "<p>Hello</p> <b>you</b>" becomes "Hello you".
std::string page_excerpt(std::string_view page, size_t characters) {
    std::string text;
    bool in_tag = false;
    bool blank = false;
    for (const char c : page) {
        if (c == '<') {
            in_tag = true;
        } else if (c == '>' && in_tag) {
            in_tag = false;
            blank = true;
        } else if (!in_tag) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u <= 0x20 || u == 0x7F) {
                blank = true;  // control bytes go with the blanks
            } else {
                // The blank is written only once a visible character follows, so a run shrinks to
                // one space and none leads or trails.
                if (blank && !text.empty()) {
                    text += ' ';
                }
                blank = false;
                text += c;
            }
        }
    }
    const std::string utf8 = gbk_to_utf8(text);
    size_t end = 0;
    for (size_t count = 0; end < utf8.size() && count < characters; ++count) {
        // Takes a lead byte, then the loop below takes its continuation bytes (10xxxxxx), so a
        // three-byte character counts once and is not split.
        ++end;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
            ++end;  // the rest of a character
        }
    }
    return utf8.substr(0, end);
}

// Gives back the outcome it has just logged, so a caller can log and give up in one return
// statement.
ReadOutcome not_the_page(std::string_view page, std::string_view address) {
    log_warning("portal: " + address_for_log(address) +
                " answered with a page this program does not understand: \"" +
                page_excerpt(page, 200) + "\"");
    return ReadOutcome::not_the_page;
}

bool is_login_page(std::string_view page) {
    // The login form posts to the login address with a password field; a logged-in page
    // shows the logout link instead.
    return page.find("j_security_check") != std::string_view::npos &&
           page.find("j_password") != std::string_view::npos &&
           page.find("注销退出") == std::string_view::npos;
}

namespace {

PortalReply judged(HttpResponse response, const std::string& address) {
    PortalReply reply;
    if (response.status == 0) {
        return reply;  // no reply came: fetch_page has logged why
    }
    // A reply came, so failed is the standing verdict; the early returns below leave it in place.
    reply.outcome = ReadOutcome::failed;
    if (!response.completed()) {
        // fetch_page has logged a transfer that failed; an error status is ours to name.
        if (response.error.empty()) {
            log_warning("portal: " + address_for_log(address) + " answered status " +
                        std::to_string(response.status));
        }
        return reply;
    }
    if (response.body.empty()) {
        log_warning("portal: " + address_for_log(address) + " answered an empty page");
        return reply;
    }
    reply.outcome = is_login_page(response.body) ? ReadOutcome::logged_out : ReadOutcome::answer;
    if (reply.outcome == ReadOutcome::logged_out) {
        log_warning("portal: " + address_for_log(address) + " answered its login page");
    }
    // Moved only after is_login_page() has read it. The login page's body is kept as well, so
    // callers must test the outcome and not whether the body is empty.
    reply.body = std::move(response.body);
    return reply;
}

}  // namespace

PortalReply PortalConnection::read_page(const std::string& address) const {
    return judged(http_.fetch_page({.url = address}), address);
}

PortalReply PortalConnection::read_last_page(const std::string& address,
                                       std::chrono::milliseconds timeout) const {
    return judged(http_.fetch_page({.url = address, .timeout = timeout, .while_closing = true}),
                  address);
}

PortalReply PortalConnection::read_posted_page(const std::string& address, const std::string& body) const {
    return judged(http_.fetch_page({.url = address, .method = HttpMethod::post, .body_text = body}),
                  address);
}

}  // namespace velmora

#include "web/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/log.h"
#include "support/raw_http_server.h"

namespace velmora {
namespace {

using test::http_reply;
using test::RawHttpServer;
using test::RecordedRequest;

// Serves the tests that look at the request more than the reply. The second argument of http_reply
// takes extra header lines, none here.
std::string ok_reply(const RecordedRequest&) {
    return http_reply("HTTP/1.1 200 OK", "", "fine");
}

// GoogleTest builds a new fixture for each TEST_F, so cookies stored by one test cannot show up in
// another.
class FetchPage : public ::testing::Test {
protected:
    CookieJar jar_;
    // Members are built in order of declaration and destroyed in reverse, so jar_ has to stay
    // above client_, which is built from it. The 10 is the number of repetitions allowed after a
    // 301; Repeated301StopsAtTheBound relies on it for its count.
    HttpClient client_{jar_, HttpOptions{std::chrono::seconds(5), std::chrono::seconds(1), 10}};
};

// Compares the entire list of header lines, so an added, missing or reordered header fails here,
// which a lookup by name would not notice.
TEST_F(FetchPage, GetSendsExactlyTheDefaultHeaderBlock) {
    RawHttpServer server(ok_reply);
    const std::string url = server.base_url() + "/student/info.do?x=1";
    HttpResponse response = client_.fetch_page({.url = url});
    EXPECT_EQ(response.body, "fine");

    auto requests = server.requests();
    // ASSERT_EQ leaves the test at once on a wrong count, so the indexing below cannot run past
    // the end of the list.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request_line, "GET /student/info.do?x=1 HTTP/1.1");
    // Referer repeats the requested address itself, query included, and Content-Type is sent even
    // though this GET has no body.
    const std::vector<std::string> expected = {
        "Host: 127.0.0.1:" + std::to_string(server.port()),
        std::string("User-Agent: ") + default_user_agent,
        "Referer: " + url,
        "Accept: */*",
        "Accept-Language: zh-cn",
        "Content-Type: application/x-www-form-urlencoded",
    };
    EXPECT_EQ(requests[0].header_lines, expected);
    EXPECT_EQ(requests[0].body, "");
}

// Covers three posts in one run: text, no body and raw bytes. The text arrives just as given, so
// %2B is not escaped a second time.
TEST_F(FetchPage, PostSendsBodyWithItsLength) {
    RawHttpServer server(ok_reply);
    client_.fetch_page({.url = server.base_url() + "/login",
                        .method = HttpMethod::post,
                        .body_text = "j_username=a%2B&j_password=b"});
    client_.fetch_page({.url = server.base_url() + "/empty", .method = HttpMethod::post});
    // With both kinds of body set, body_bytes wins. The explicit length 3 keeps the zero byte; a
    // string built from the bare literal would end after the a.
    client_.fetch_page({.url = server.base_url() + "/bytes",
                        .method = HttpMethod::post,
                        .body_text = "ignored",
                        .body_bytes = std::string("a\0b", 3)});
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].request_line, "POST /login HTTP/1.1");
    EXPECT_EQ(requests[0].body, "j_username=a%2B&j_password=b");
    // 11 for j_username=, 4 for a%2B, 1 for the ampersand, 11 for j_password= and 1 for b make 28.
    EXPECT_EQ(requests[0].header("Content-Length"), "28");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // In HTTP, Expect: 100-continue lets a client hold its body back until an interim reply; the
    // form has to go out without that wait.
    EXPECT_FALSE(requests[0].has_header("Expect"));
    // A POST without a body still states its length, so the server can tell that nothing follows.
    EXPECT_EQ(requests[1].header("Content-Length"), "0");
    EXPECT_EQ(requests[2].body, std::string("a\0b", 3));
}

TEST_F(FetchPage, AddressFormsReachTheSameServer) {
    RawHttpServer server(ok_reply);
    const std::string host_port = "127.0.0.1:" + std::to_string(server.port());
    const std::string no_scheme = host_port + "/course/list.do?page=2";
    const std::string leading = "see http://" + host_port + "/a/b?c=d";
    EXPECT_EQ(client_.fetch_page({.url = no_scheme}).body, "fine");
    EXPECT_EQ(client_.fetch_page({.url = leading}).body, "fine");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path(), "/course/list.do?page=2");
    // Referer carries the caller's text untouched, whether the scheme is missing or words stand
    // before it, while the path and Host come from the parsed address.
    EXPECT_EQ(requests[0].header("Referer"), no_scheme);
    EXPECT_EQ(requests[1].path(), "/a/b?c=d");
    EXPECT_EQ(requests[1].header("Referer"), leading);
    EXPECT_EQ(requests[1].header("Host"), host_port);
}

TEST_F(FetchPage, ExtraHeadersComeFirstAndReplaceDefaults) {
    RawHttpServer server(ok_reply);
    // The extra headers are one text with CRLF between the lines and none at the end. Accept and
    // User-Agent take the caller's values; the defaults not named there are still sent.
    client_.fetch_page({.url = server.base_url() + "/",
                        .extra_headers = "Accept: text/html\r\nUser-Agent: Probe/1.0"});
    // auto copies the record out of the list, and at() throws if no request arrived, so no count
    // check is needed first.
    auto r = server.requests().at(0);
    EXPECT_EQ(r.header("Accept"), "text/html");
    EXPECT_EQ(r.header("User-Agent"), "Probe/1.0");
    EXPECT_EQ(r.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(r.header("Referer"), server.base_url() + "/");
}

// Cookies passed as cookie_text travel with the caller: the reply's cookies come back merged in
// the response, and jar_ is left alone.
TEST_F(FetchPage, CookieTextBypassesTheJar) {
    RawHttpServer server([](const RecordedRequest&) {
        return http_reply("HTTP/1.1 200 OK", "Set-Cookie: b=new; Path=/\r\nSet-Cookie: c=3; Path=/",
                          "x");
    });
    HttpResponse first = client_.fetch_page(
        {.url = server.base_url() + "/one", .cookie_text = std::string("a=1; b=2")});
    // Each new cookie is written as name=value and "; ", with attributes such as Path dropped.
    EXPECT_EQ(first.set_cookies, "b=new; c=3; ");
    // New cookies come first, then the old ones that were not replaced: b=new pushes out b=2, and
    // a=1 stays.
    EXPECT_EQ(first.cookie_text, "b=new; c=3; a=1");
    EXPECT_TRUE(jar_.all().empty()) << "the reply's cookies must not reach the jar";

    // An empty cookie text leads to no Cookie header at all, rather than one with an empty value.
    client_.fetch_page({.url = server.base_url() + "/two", .cookie_text = std::string()});
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("Cookie"), "a=1; b=2");
    EXPECT_FALSE(requests[1].has_header("Cookie"));
}

// Cookies have to belong to the client's jar and not to the thread that fetched them. The handler
// echoes the Cookie header as the body, so the second fetch shows what was sent.
TEST_F(FetchPage, JarCookieSetByOneRequestIsSentByTheNextFromAnotherThread) {
    RawHttpServer server([](const RecordedRequest& r) {
        if (r.path() == "/login") {
            return http_reply("HTTP/1.1 200 OK", "Set-Cookie: JSESSIONID=abc123; Path=/", "in");
        }
        return http_reply("HTTP/1.1 200 OK", "", r.header("Cookie"));
    });
    client_.fetch_page({.url = server.base_url() + "/login"});
    std::string seen;
    std::thread other(
        [&] { seen = client_.fetch_page({.url = server.base_url() + "/check"}).body; });
    // join() also makes the other thread's write to seen visible here, so the read below needs no
    // lock.
    other.join();
    EXPECT_EQ(seen, "JSESSIONID=abc123");
}

// A 301 is repeated even with no_redirect set. The old path and query are appended to the
// Location: /new and /old?x=1 give /new/old?x=1, and on the same host the method and body are
// kept.
TEST_F(FetchPage, Repeats301ToLocationWithTheSamePath) {
    RawHttpServer server([](const RecordedRequest& r) {
        if (r.path().starts_with("/new/")) {
            return http_reply("HTTP/1.1 200 OK", "", "arrived " + r.path());
        }
        // Building the Location from the Host header keeps host and port the same, which is the
        // condition for sending the body again.
        return http_reply("HTTP/1.1 301 Moved Permanently",
                          "Location: http://" + r.header("Host") + "/new", "");
    });
    HttpResponse response = client_.fetch_page({.url = server.base_url() + "/old?x=1",
                                                .method = HttpMethod::post,
                                                .body_text = "k=v",
                                                .no_redirect = true});
    EXPECT_EQ(response.body, "arrived /new/old?x=1");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].request_line, "POST /new/old?x=1 HTTP/1.1");
    EXPECT_EQ(requests[1].body, "k=v");
}

// On a change of host just the path goes along: the POST becomes a GET of /login, without the form
// fields or the caller's cookies.
TEST_F(FetchPage, A301ToAnotherHostTakesNeitherTheBodyNorTheCookieText) {
    RawHttpServer target(ok_reply);
    // The handler holds target by reference, so target is declared first and outlives the server
    // that uses it.
    RawHttpServer moved([&](const RecordedRequest&) {
        // "localhost" is another host name than "127.0.0.1", though the same machine.
        return http_reply("HTTP/1.1 301 Moved Permanently",
                          "Location: http://localhost:" + std::to_string(target.port()), "");
    });
    HttpResponse response = client_.fetch_page({.url = moved.base_url() + "/login",
                                                .method = HttpMethod::post,
                                                .body_text = "j_password=secret",
                                                .cookie_text = std::string("JSESSIONID=1"),
                                                .no_redirect = true});
    EXPECT_EQ(response.body, "fine");
    auto requests = target.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request_line, "GET /login HTTP/1.1");
    EXPECT_EQ(requests[0].body, "");
    EXPECT_FALSE(requests[0].has_header("Cookie"));
}

// The Location names the bare host, so /r is asked for again each time and the server answers 301
// without end; the client's own bound has to stop it.
TEST_F(FetchPage, Repeated301StopsAtTheBound) {
    RawHttpServer server([](const RecordedRequest& r) {
        return http_reply("HTTP/1.1 301 Moved Permanently", "Location: http://" + r.header("Host"),
                          "moved");
    });
    HttpResponse response =
        client_.fetch_page({.url = server.base_url() + "/r", .no_redirect = true});
    EXPECT_EQ(server.requests().size(), 11u);  // the first and ten repetitions
    // When the repetitions are used up, the last 301 is handed to the caller as an ordinary
    // response, not as an empty one.
    EXPECT_EQ(response.body, "moved");
    EXPECT_TRUE(response.raw_headers.starts_with("HTTP/1.1 301 Moved"));
}

TEST_F(FetchPage, A301WithoutLocationIsReturnedAsItIs) {
    RawHttpServer server([](const RecordedRequest&) {
        return http_reply("HTTP/1.1 301 Moved Permanently", "", "nowhere");
    });
    HttpResponse response = client_.fetch_page({.url = server.base_url() + "/r"});
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(response.body, "nowhere");
    // With no Location header, the location field holds the whole header block and not an empty
    // string, so a non-empty value alone does not prove that a target was named.
    EXPECT_EQ(response.location, response.raw_headers);
}

// Unlike a 301, a 302 does obey no_redirect: one request is made and the caller gets the reply
// itself.
TEST_F(FetchPage, NoRedirectReturns302Unchanged) {
    RawHttpServer server([](const RecordedRequest&) {
        return http_reply("HTTP/1.1 302 Found", "Location: /elsewhere", "see elsewhere");
    });
    HttpResponse response =
        client_.fetch_page({.url = server.base_url() + "/a", .no_redirect = true});
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(response.body, "see elsewhere");
    // The target is given as the server wrote it, still relative; a caller who follows it must
    // resolve it against the request's address.
    EXPECT_EQ(response.location, "/elsewhere");
    // raw_headers runs from the status line through the blank line that ends the block, both
    // included.
    EXPECT_TRUE(response.raw_headers.starts_with("HTTP/1.1 302 Found\r\n"));
    EXPECT_TRUE(response.raw_headers.ends_with("\r\n\r\n"));
}

// Without no_redirect a 302 is followed. The relative /target is resolved against the same server,
// and the form's body is not carried on.
TEST_F(FetchPage, Follows302AndContinuesPostAsGet) {
    RawHttpServer server([](const RecordedRequest& r) {
        if (r.path() == "/target") {
            return http_reply("HTTP/1.1 200 OK", "", "target");
        }
        return http_reply("HTTP/1.1 302 Found", "Location: /target", "");
    });
    HttpResponse response = client_.fetch_page(
        {.url = server.base_url() + "/form", .method = HttpMethod::post, .body_text = "a=b"});
    EXPECT_EQ(response.body, "target");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].request_line, "GET /target HTTP/1.1");
    // The second request names the form's address as its Referer, not its own address as a direct
    // fetch does.
    EXPECT_EQ(requests[1].header("Referer"), server.base_url() + "/form");
}

// A page is converted from UTF-8 to GBK when charset=utf-8 stands early enough in the body or in
// the headers; otherwise its bytes are returned untouched. The expected texts with Chinese letters
// are therefore GBK, and utf8_text is spelled in hex to stay UTF-8.
TEST_F(FetchPage, Utf8RuleByBodyOffsetAndHeaders) {
    const std::string utf8_text = "\xE5\xAD\xA6\xE6\x97\xB6";  // 学时 in UTF-8
    // The marker is 13 bytes long, so at offset 498 it ends with byte 511 and at 499 with byte
    // 512. The limit lies between the two.
    auto page_with_marker_at = [&](size_t offset) {
        return std::string(offset, 'x') + "charset=utf-8" + utf8_text;
    };
    RawHttpServer server([&](const RecordedRequest& r) {
        if (r.path() == "/498")
            return http_reply("HTTP/1.1 200 OK", "", page_with_marker_at(498));
        if (r.path() == "/499")
            return http_reply("HTTP/1.1 200 OK", "", page_with_marker_at(499));
        // In the body the marker counts in lower case only, so this page keeps its UTF-8 bytes.
        if (r.path() == "/upper")
            return http_reply("HTTP/1.1 200 OK", "", "charset=UTF-8" + utf8_text);
        // At 499 the body's marker is out of reach, so a conversion here can come from the
        // Content-Type header alone.
        return http_reply("HTTP/1.1 200 OK", "Content-Type: text/html; charset=utf-8",
                          page_with_marker_at(499));
    });
    auto fetch = [&](const char* path) {
        return client_.fetch_page({.url = server.base_url() + path}).body;
    };
    EXPECT_EQ(fetch("/498"), std::string(498, 'x') + "charset=utf-8学时");
    EXPECT_EQ(fetch("/499"), page_with_marker_at(499));
    EXPECT_EQ(fetch("/upper"), "charset=UTF-8" + utf8_text);
    EXPECT_EQ(fetch("/header"), std::string(499, 'x') + "charset=utf-8学时");
}

// The padding makes the header block longer than 5000 bytes. Such a block is dropped as a whole,
// along with the cookie and location fields drawn from it, yet the body still arrives.
TEST_F(FetchPage, OversizedHeadersAreNotRead) {
    RawHttpServer server([](const RecordedRequest&) {
        return http_reply("HTTP/1.1 200 OK",
                          "X-Padding: " + std::string(5000, 'p') + "\r\nSet-Cookie: s=1; Path=/",
                          "body");
    });
    HttpResponse response = client_.fetch_page({.url = server.base_url() + "/"});
    EXPECT_EQ(response.body, "body");
    EXPECT_EQ(response.raw_headers, "");
    EXPECT_EQ(response.set_cookies, "");
    EXPECT_EQ(response.location, "");
}

TEST_F(FetchPage, RefusedConnectionGivesEmptyBody) {
    HttpResponse response = client_.fetch_page(
        {.url = "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/x"});
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(response.raw_headers, "");
    EXPECT_FALSE(response.completed());
    // Status 0 means that no reply came at all; error then says why.
    EXPECT_EQ(response.status, 0);
    EXPECT_FALSE(response.error.empty());
}

// An empty body has several causes, so callers have to ask completed(). A 200 with no content
// counts as completed, a 503 with content does not.
TEST_F(FetchPage, TheReplyStatusTellsAFailureFromAnEmptyPage) {
    RawHttpServer server([](const RecordedRequest& r) {
        if (r.path() == "/empty")
            return http_reply("HTTP/1.1 200 OK", "", "");
        return http_reply("HTTP/1.1 503 Service Unavailable", "", "busy");
    });
    const HttpResponse empty = client_.fetch_page({.url = server.base_url() + "/empty"});
    EXPECT_TRUE(empty.completed());
    EXPECT_EQ(empty.status, 200);
    const HttpResponse busy = client_.fetch_page({.url = server.base_url() + "/busy"});
    EXPECT_FALSE(busy.completed());
    EXPECT_EQ(busy.status, 503);
    // The exchange itself worked, so error stays empty although completed() is false; testing
    // error alone would miss a 503.
    EXPECT_TRUE(busy.error.empty());
}

TEST_F(FetchPage, AHashInThePathIsSentEscapedNotCutOff) {
    RawHttpServer server(ok_reply);
    // In a URL a # starts the fragment, which is not sent to a server. Escaping both as %23 keeps
    // the rest of the path and the query.
    client_.fetch_page({.url = server.base_url() + "/list#2?id=a#b"});
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path(), "/list%232?id=a%23b");
}

// With no semicolon after the value, the end of the line has to end the cookie; a=1 must not be
// lost for want of attributes.
TEST_F(FetchPage, ACookieWithoutAttributesIsKeptInTheCookieText) {
    RawHttpServer server([](const RecordedRequest&) {
        return http_reply("HTTP/1.1 200 OK", "Set-Cookie: a=1", "x");
    });
    const HttpResponse response =
        client_.fetch_page({.url = server.base_url() + "/one", .cookie_text = std::string("b=2")});
    EXPECT_EQ(response.set_cookies, "a=1; ");
    EXPECT_EQ(response.cookie_text, "a=1; b=2");
}

TEST_F(FetchPage, StalledTransferEndsWithEmptyBody) {
    // The server answers only when the test lets it, after the client has given up.
    std::promise<void> released;
    // A shared_future can be copied, so the handler keeps its own copy and can wait on it
    // whichever thread it runs in.
    std::shared_future<void> release = released.get_future().share();
    RawHttpServer server([release](const RecordedRequest&) {
        // The limit of 30 s lets the handler finish even if the promise is never fulfilled.
        release.wait_for(std::chrono::seconds(30));
        return http_reply("HTTP/1.1 200 OK", "", "late");
    });
    const HttpResponse response = client_.fetch_page({.url = server.base_url() + "/slow"});
    // Released only after fetch_page has returned, so the late reply cannot be what ended the
    // fetch.
    released.set_value();
    EXPECT_EQ(response.body, "");
    EXPECT_FALSE(response.error.empty());
}

TEST(FetchPageBounds, AReplyThatTricklesOrIsTooBigFails) {
    // Two bytes every 100 ms never stalls for five seconds, and would take minutes to end.
    const std::string big(5000, 'x');
    RawHttpServer server([&](const RecordedRequest&) {
        return http_reply("HTTP/1.1 200 OK", "", big);
    });
    CookieJar jar;
    HttpOptions options;
    options.stall_timeout = std::chrono::seconds(5);
    // This limit covers the whole request however steadily bytes arrive. It is shorter than the
    // stall limit, so the slow fetch has to end by this one.
    options.request_timeout = std::chrono::milliseconds(1500);
    options.max_body_bytes = 1000;
    HttpClient client(jar, options);
    HttpResponse too_big = client.fetch_page({.url = server.base_url() + "/big"});
    // A body over the limit is discarded, not cut to its first 1000 bytes.
    EXPECT_EQ(too_big.body, "");
    EXPECT_NE(too_big.error.find("larger than 1000"), std::string::npos) << too_big.error;
    // Switched on after the first fetch, which must fail by size at full speed. At this pace about
    // 30 bytes arrive in 1.5 s, far below 1000, so the second can fail only by time.
    server.trickle(std::chrono::milliseconds(100));
    HttpResponse trickled = client.fetch_page({.url = server.base_url() + "/slow"});
    EXPECT_EQ(trickled.body, "");
    EXPECT_FALSE(trickled.completed());
    EXPECT_NE(trickled.error.find("timed out"), std::string::npos) << trickled.error;
    EXPECT_EQ(trickled.status, 200) << "a reply came: the portal is there, only too slow";
}

TEST(FetchPageBounds, ClosingEndsATransferUnderWayAtOnce) {
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    RawHttpServer server([release](const RecordedRequest&) {
        release.wait_for(std::chrono::seconds(20));  // a portal that does not answer
        return http_reply("HTTP/1.1 200 OK", "", "late");
    });
    CookieJar jar;
    // Both time limits are 30 s, so neither can end the fetch within the 10 s that the test waits.
    HttpClient client(jar, HttpOptions{std::chrono::seconds(30), std::chrono::seconds(30), 10});
    // The future of std::async waits for its task when destroyed. Declared after server and
    // client, it goes first, so both outlive the fetch even if the assertion below leaves the test
    // early.
    auto fetched = std::async(std::launch::async, [&] {
        return client.fetch_page({.url = server.base_url() + "/stalled"});
    });
    // Gives the request time to get under way, so that close() meets a running transfer and not
    // one yet to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    client.close();
    // Without the cut the transfer would wait for the server's 20 s.
    ASSERT_EQ(fetched.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(fetched.get().body, "");
    // Closing is lasting: a later fetch on the same client is refused with this text.
    EXPECT_EQ(client.fetch_page({.url = server.base_url() + "/next"}).error,
              "the program is closing");
    released.set_value();
}

// A 307 keeps method and body, so unlike a 301 it is not turned into a GET for another host. It is
// not followed there, and the caller gets the 307 itself.
TEST_F(FetchPage, A307OfAFormIsFollowedOnlyOnTheSameHost) {
    RawHttpServer elsewhere(ok_reply);
    RawHttpServer server([&](const RecordedRequest& r) {
        if (r.path() == "/here") {
            return http_reply("HTTP/1.1 200 OK", "", "got " + r.body);
        }
        // /same builds its target from the Host header and so stays on one host; /away names
        // localhost, which counts as another.
        const std::string to = r.path() == "/same" ? "http://" + r.header("Host") + "/here"
                                                   : "http://localhost:" +
                                                         std::to_string(elsewhere.port()) + "/x";
        return http_reply("HTTP/1.1 307 Temporary Redirect", "Location: " + to, "");
    });
    const HttpResponse same = client_.fetch_page(
        {.url = server.base_url() + "/same", .method = HttpMethod::post, .body_text = "a=1"});
    EXPECT_EQ(same.body, "got a=1");
    // The login fields never go to another site.
    const HttpResponse away = client_.fetch_page({.url = server.base_url() + "/away",
                                                  .method = HttpMethod::post,
                                                  .body_text = "j_password=secret"});
    EXPECT_EQ(away.status, 307);
    EXPECT_FALSE(away.completed());
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(FetchPage, ProxyIsUsedOnlyWhenGiven) {
    RawHttpServer proxy([](const RecordedRequest& r) {
        return http_reply("HTTP/1.1 200 OK", "", "via proxy " + r.path());
    });
    RawHttpServer origin(ok_reply);
    const std::string proxy_address = "127.0.0.1:" + std::to_string(proxy.port());
    HttpResponse through =
        client_.fetch_page({.url = origin.base_url() + "/p", .proxy = proxy_address});
    // A proxy receives the full address in the request line, so the echoed path shows both that
    // the proxy was asked and for what.
    EXPECT_EQ(through.body, "via proxy " + origin.base_url() + "/p");
    // Without a proxy given, one named by the environment is ignored.
    setenv("http_proxy", ("http://" + proxy_address).c_str(), 1);
    HttpResponse direct = client_.fetch_page({.url = origin.base_url() + "/p"});
    // The environment belongs to the whole process, so the variable is removed before anything
    // else runs.
    unsetenv("http_proxy");
    EXPECT_EQ(direct.body, "fine");
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

// The query, the body and the cookie each hold a value that starts with secret, so one search of
// the log line covers all three.
TEST(FetchPageLog, NamesTheFailureWithoutQueryBodyOrCookies) {
    std::vector<std::string> lines;
    set_log_sink([&](LogLevel, std::string_view text) { lines.emplace_back(text); });
    CookieJar jar;
    HttpClient client(jar);
    // Kept apart from the query, because the log is expected to show the address up to the
    // question mark.
    const std::string address =
        "http://127.0.0.1:" + std::to_string(test::closed_port()) + "/student/j_security_check";
    client.fetch_page({.url = address + "?token=secret1",
                       .method = HttpMethod::post,
                       .body_text = "j_password=secret2",
                       .cookie_text = std::string("sid=secret3")});
    // The sink refers to the local lines, so it is removed before the assertions, which may leave
    // the test early.
    set_log_sink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("POST " + address), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("secret"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace velmora

/*
 * Checks the cookie jar mostly through real HTTP: a loopback server sets two cookies on /set and
 * elsewhere echoes the Cookie header it received, so a reply's body shows what the jar made the
 * client send. Jars given a folder are destroyed and built again on it to see what lasts, while
 * those without one test listing, changing and notices in memory. The last test converts cookies
 * to and from their text lines without a server.
 */
#include "web/cookie_jar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>

#include "support/raw_http_server.h"
#include "support/temp_dir.h"
#include "web/http_client.h"

namespace velmora {
namespace {

using test::http_reply;
using test::RawHttpServer;
using test::RecordedRequest;
using test::TempDir;

// "session" has no Max-Age or Expires and so ends with the session, while "keep" lasts 3600
// seconds. Neither names a Domain, so both belong to the exact host.
std::string echo_cookie_or_set(const RecordedRequest& r) {
    if (r.path() == "/set") {
        return http_reply("HTTP/1.1 200 OK",
                          "Set-Cookie: session=s1; Path=/; HttpOnly\r\n"
                          "Set-Cookie: keep=k1; Max-Age=3600; Path=/",
                          "");
    }
    return http_reply("HTTP/1.1 200 OK", "", r.header("Cookie"));
}

// The result points into the vector passed in, so it is valid only as long as that vector is.
const Cookie* find(const std::vector<Cookie>& cookies, const std::string& name) {
    for (const auto& c : cookies) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

TEST(CookieJar, PersistentCookiesSurviveANewJarSessionOnesDoNot) {
    TempDir folder;
    RawHttpServer server(echo_cookie_or_set);
    {
        CookieJar jar(folder.path);
        HttpClient client(jar);
        client.fetch_page({.url = server.base_url() + "/set"});
        // Only the length is compared, so the two cookies may be sent in either order.
        EXPECT_EQ(client.fetch_page({.url = server.base_url() + "/echo"}).body.size(),
                  std::string("session=s1; keep=k1").size());
        struct stat st {};
        // Looked at while the jar is still alive, so a file written only by its destructor would
        // fail here. The mode must be 0600: the cookies are readable by their owner alone.
        ASSERT_EQ(::stat(jar.file().c_str(), &st), 0) << "written as soon as the reply set it";
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    CookieJar again(folder.path);
    HttpClient client(again);
    EXPECT_EQ(client.fetch_page({.url = server.base_url() + "/echo"}).body, "keep=k1");
}

TEST(CookieJar, AnotherAccountStartsWithAnEmptyJar) {
    TempDir folder;
    RawHttpServer server(echo_cookie_or_set);
    {
        CookieJar jar(folder.path);
        jar.begin_account("a");
        HttpClient(jar).fetch_page({.url = server.base_url() + "/set"});
    }
    {
        // The same account on the same folder must keep its persistent cookie; this shows that the
        // empty jar below comes from the change of account and not from begin_account() alone.
        CookieJar same(folder.path);
        same.begin_account("a");
        EXPECT_EQ(HttpClient(same).fetch_page({.url = server.base_url() + "/echo"}).body,
                  "keep=k1");
    }
    CookieJar other(folder.path);
    other.begin_account("b");
    EXPECT_TRUE(other.all().empty());
    EXPECT_EQ(HttpClient(other).fetch_page({.url = server.base_url() + "/echo"}).body, "");
    // The file is read as well as the jar, since a cookie dropped only from memory would come back
    // with the next jar on this folder.
    std::ifstream file(other.file());
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(text.find("keep"), std::string::npos);
}

TEST(CookieJar, ListsSetsAndRemovesCookiesWithTheirKinds) {
    RawHttpServer server(echo_cookie_or_set);
    CookieJar jar;
    HttpClient client(jar);
    client.fetch_page({.url = server.base_url() + "/set"});

    // This copy keeps the pointers from find() valid while the jar changes below; session is still
    // read after the jar has removed that cookie.
    auto cookies = jar.all();
    const Cookie* session = find(cookies, "session");
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->domain, "127.0.0.1");
    EXPECT_TRUE(session->host_only);
    EXPECT_TRUE(session->http_only);
    EXPECT_FALSE(session->persistent());
    const Cookie* keep = find(cookies, "keep");
    ASSERT_NE(keep, nullptr);
    EXPECT_TRUE(keep->persistent());

    Cookie added{.name = "added", .value = "v", .domain = "127.0.0.1"};
    jar.set(added);
    jar.remove(*session);
    EXPECT_EQ(find(jar.all(), "session"), nullptr);
    EXPECT_EQ(client.fetch_page({.url = server.base_url() + "/echo"}).body.find("session"),
              std::string::npos);
    EXPECT_NE(client.fetch_page({.url = server.base_url() + "/echo"}).body.find("added=v"),
              std::string::npos);

    // Only the value differs from the cookie set before, so set() must replace it: a second
    // "added" beside the old one could leave "v" to be found first.
    added.value = "w";
    jar.set(added);
    EXPECT_EQ(find(jar.all(), "added")->value, "w");
}

TEST(CookieJar, DomainCookieKeepsItsKind) {
    CookieJar jar;
    jar.set(Cookie{.name = "d",
                   .value = "1",
                   .domain = "example.com",
                   .host_only = false,
                   .expires = 4102444800});
    auto cookies = jar.all();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_FALSE(cookies[0].host_only);
    EXPECT_EQ(cookies[0].domain, "example.com");
    EXPECT_EQ(cookies[0].expires, 4102444800);
}

TEST(CookieJar, NotifiesWhenAReplySetsCookies) {
    RawHttpServer server(echo_cookie_or_set);
    CookieJar jar;
    HttpClient client(jar);
    std::atomic<int> notices{0};
    int id = jar.subscribe([&] { ++notices; });
    client.fetch_page({.url = server.base_url() + "/echo"});
    EXPECT_EQ(notices, 0);
    client.fetch_page({.url = server.base_url() + "/set"});
    // The reply carries two Set-Cookie lines but counts as one notice; notices go by reply, not by
    // cookie.
    EXPECT_EQ(notices, 1);
    jar.unsubscribe(id);
    client.fetch_page({.url = server.base_url() + "/set"});
    EXPECT_EQ(notices, 1);
}

TEST(NetscapeLine, RoundTrip) {
    Cookie c{.name = "n",
             .value = "",
             .domain = "a.example",
             .path = "/p",
             .host_only = false,
             .secure = true,
             .http_only = true,
             .expires = 99};
    // The first TRUE is host_only turned round, the second is secure. The empty value leaves a tab
    // at the end, and reading the line back must accept that empty last field.
    EXPECT_EQ(to_netscape_line(c), "#HttpOnly_.a.example\tTRUE\t/p\tTRUE\t99\tn\t");
    Cookie back;
    ASSERT_TRUE(from_netscape_line(to_netscape_line(c), back));
    EXPECT_EQ(to_netscape_line(back), to_netscape_line(c));
    // A leading # alone marks a comment, but the #HttpOnly_ prefix above must still be read as a
    // cookie.
    EXPECT_FALSE(from_netscape_line("# a comment", back));
    EXPECT_FALSE(from_netscape_line("too\tfew", back));
}

}  // namespace
}  // namespace velmora

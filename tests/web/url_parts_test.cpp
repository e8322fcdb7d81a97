/*
 * Checks the pure text helpers declared with the HTTP client: splitting an address into host, port
 * and path, trimming a header value, and merging cookies. No server is needed, and the cases are
 * tables of input and expected result.
 */
#include <gtest/gtest.h>

#include "web/http_client.h"

namespace velmora {
namespace {

struct UrlCase {
    std::string url;
    std::string host;
    std::string host_with_port;
    int port;
    std::string path;
};

// The host is lowered in case but the path is not. A missing port becomes 80, or 443 for https,
// and a missing path becomes a slash.
TEST(UrlParts, Cases) {
    const UrlCase cases[] = {
        {"http://Example.COM:8080/Path?q=A", "example.com", "example.com:8080", 8080, "/Path?q=A"},
        {"example.com/a/b?c", "example.com", "example.com", 80, "/a/b?c"},
        {"https://secure.example.com", "secure.example.com", "secure.example.com", 443, "/"},
        {"HTTPS://secure.example.com/x", "secure.example.com", "secure.example.com", 443, "/x"},
        {"go to http://h.example/p?x", "h.example", "h.example", 80, "/p?x"},
        {"http://10.1.2.3:81", "10.1.2.3", "10.1.2.3:81", 81, "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_host(c.url, false), c.host) << c.url;
        EXPECT_EQ(url_host(c.url, true), c.host_with_port) << c.url;
        EXPECT_EQ(url_port(c.url), c.port) << c.url;
        EXPECT_EQ(url_path(c.url), c.path) << c.url;
    }
}

TEST(HeaderValue, TrimsBlanksNotTabs) {
    // The value starts after the first colon, so the colons inside the address survive.
    EXPECT_EQ(header_value("Location:  http://x/a:b  "), "http://x/a:b");
    // The full-width GBK blank is trimmed like a space.
    EXPECT_EQ(header_value("X:\xA1\xA1v\xA1\xA1"), "v");
    EXPECT_EQ(header_value("X:\tv"), "\tv");
    EXPECT_EQ(header_value("no colon"), "");
}

struct MergeCase {
    std::string jar;
    std::string fresh;
    std::string expected;
};

TEST(MergeCookieText, Cases) {
    const MergeCase cases[] = {
        {"a=1; b=2", "b=3; ", "b=3; a=1"},       // new value replaces, comes first
        {"a=1; b=2", "c=3; ", "c=3; a=1; b=2"},  // old ones kept after new
        {"a=1; b=2", "a=deleted; ", "b=2"},      // deleted drops the cookie
        {"a=1; a=2", "", "a=1"},                 // of two old, the first is kept
        {"a = 1", "b=2 ; ", "b=2; a=1"},         // blanks removed
        {"", "x=1; y=2; ", "x=1; y=2"},
        {"x=1", "x=1; x=1; ", "x=1"},  // repeats removed
    };
    for (const auto& c : cases) {
        // merge_cookie_text also writes the result into its first argument, so each case works on
        // a copy and both results are checked.
        std::string jar = c.jar;
        EXPECT_EQ(merge_cookie_text(jar, c.fresh), c.expected) << c.jar << " + " << c.fresh;
        EXPECT_EQ(jar, c.expected);
    }
}

}  // namespace
}  // namespace velmora

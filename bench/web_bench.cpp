// Text search over a realistic course-list page against a plain memmem scan, and a
// fetch_page round trip against a bare libcurl request with the same options.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstring>
#include <string>

#include "support/raw_http_server.h"
#include "web/http_client.h"
#include "web/text_search.h"

namespace {

using velmora::test::http_reply;
using velmora::test::RawHttpServer;

// About 200 KB: 100 course rows in the portal's list layout, with the filler a real page has.
const std::string& course_list_page() {
    // Built on the first call and kept, so the benchmarks, which fetch it ahead of their loops, do
    // not time the building.
    static const std::string page = [] {
        std::string p =
            "<html><head><meta charset=\"gbk\"><title>我的课程</title></head><body>"
            "<table class=\"list\">\r\n";
        for (int i = 0; i < 100; ++i) {
            // The ids run from 5000 to 5099; the last-row benchmarks search for 5099 and rely on
            // it.
            std::string id = std::to_string(5000 + i);
            p += "<tr>\r\n\t\t\t\t\t\t\t\t<td style=\"text-align: left;\" title=\"第" + id +
                 "讲 党的建设与基层治理\">第" + id + "讲 党的建设与基层治理</td>\r\n";
            p += "\t\t\t\t\t\t\t\t<td>必修</td><td>2.0</td>\r\n";
            p +=
                "\t\t\t\t\t\t\t\t<td><div class=\"jindu\" title=\"12分/30分钟\"><div class=\"bar\" "
                "style=\"width:40%\"></div></div></td>\r\n";
            p += "\t\t\t\t\t\t\t\t<td><a href=\"javascript:void(0)\" onclick=\"videoList(" + id +
                 ");\"><img src=\"/images/play.jpg\" alt=\"播放\"/></a></td>\r\n</tr>\r\n";
            // The blanks come to 165,000 bytes over 100 rows, most of the page. They hold neither
            // marker, so a search has to pass over them.
            p += "<!-- " + std::string(1650, ' ') + " -->\r\n";  // scripts and styles of a real row
        }
        p += "</table></body></html>";
        return p;
    }();
    return page;
}

// Each row holds both markers once, the left one in its title cell and the right one in its play
// image, so 100 rows give 100 pairs. The left marker stops before the equals sign, which therefore
// begins the text found.
const char* const row_left = "<td style=\"text-align: left;\" title";
const char* const row_right = "src=\"/images/play.jpg\"";

// The same pairs found with memmem alone: the yardstick for the regular expression.
std::vector<std::string> memmem_pairs(const std::string& text, const char* left,
                                      const char* right) {
    // Scans from left to right. With "a" and "b" as markers, "a1b a2b" gives "1" and "2".
    std::vector<std::string> out;
    const size_t ll = std::strlen(left), rl = std::strlen(right);
    const char* pos = text.data();
    const char* end = text.data() + text.size();
    while (true) {
        // memmem takes lengths, so the search is bounded by end and does not stop at a zero byte.
        auto* l = static_cast<const char*>(memmem(pos, static_cast<size_t>(end - pos), left, ll));
        if (!l)
            break;
        const char* content = l + ll;
        auto* r = static_cast<const char*>(
            memmem(content, static_cast<size_t>(end - content), right, rl));
        // A left marker without a right one after it ends the scan, since a later left marker
        // could not find one either.
        if (!r)
            break;
        out.emplace_back(content, r);
        // Goes on at the right marker, not behind it. The position still advances by at least the
        // length of the left marker, so that marker must not be empty, or the loop might never
        // end.
        pos = r;
    }
    return out;
}

void BM_TextsBetweenAll(benchmark::State& state) {
    const auto& page = course_list_page();
    for (auto _ : state) {
        auto rows = velmora::texts_between_all(page, row_left, row_right);
        benchmark::DoNotOptimize(rows);
        // A search that misses rows would look fast, so a wrong count is reported as an error.
        if (rows.size() != 100)
            state.SkipWithError("wrong row count");
    }
    // One page length per iteration gives a throughput that can be compared with the memmem run.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_TextsBetweenAll);

void BM_MemmemPairs(benchmark::State& state) {
    const auto& page = course_list_page();
    for (auto _ : state) {
        auto rows = memmem_pairs(page, row_left, row_right);
        benchmark::DoNotOptimize(rows);
        if (rows.size() != 100)
            state.SkipWithError("wrong row count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MemmemPairs);

void BM_TextBetweenLastRow(benchmark::State& state) {
    const auto& page = course_list_page();
    for (auto _ : state) {
        // The marker of the last row: a whole-page scan.
        auto id = velmora::text_between(page, "videoList(5099", ");");
        benchmark::DoNotOptimize(id);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_TextBetweenLastRow);

void BM_MemmemLastRow(benchmark::State& state) {
    const auto& page = course_list_page();
    for (auto _ : state) {
        // The closing characters follow the id at once, so the single pair holds an empty text.
        // The helper then scans the short rest of the page for a second left marker.
        auto pairs = memmem_pairs(page, "videoList(5099", ");");
        benchmark::DoNotOptimize(pairs);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_MemmemLastRow);

// Started on first use and shared by both request benchmarks. The reply is the same 8000 bytes
// whatever is asked, which the size checks there count on.
RawHttpServer& loopback_server() {
    static RawHttpServer server([](const velmora::test::RecordedRequest&) {
        return http_reply("HTTP/1.1 200 OK", "Content-Type: text/html", std::string(8000, 'x'));
    });
    return server;
}

void BM_FetchPage(benchmark::State& state) {
    // The jar and the client outlive the loop, so only the requests are timed.
    velmora::CookieJar jar;
    velmora::HttpClient client(jar);
    const std::string url = loopback_server().base_url() + "/student/course!list.action";
    for (auto _ : state) {
        auto r = client.fetch_page({.url = url,
                                    .method = velmora::HttpMethod::post,
                                    .body_text = "course.course_type=0&init=yes"});
        if (r.body.size() != 8000)
            state.SkipWithError("no body");
    }
}
// Wall time, because CPU time would leave out the waiting for the server.
BENCHMARK(BM_FetchPage)->UseRealTime();

// libcurl may deliver one body in several pieces, so they are appended; returning less than the
// piece's size would abort the transfer.
size_t append_body(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

void BM_BareCurl(benchmark::State& state) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // The share keeps the cookie store across iterations, while the handle that uses it is made
    // anew each time.
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    const std::string url = loopback_server().base_url() + "/student/course!list.action";
    for (auto _ : state) {
        CURL* h = curl_easy_init();
        curl_slist* headers = nullptr;
        headers = curl_slist_append(headers, ("Referer: " + url).c_str());
        headers = curl_slist_append(headers, "Accept: */*");
        headers = curl_slist_append(headers, "Accept-Language: zh-cn");
        headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
        // A name with nothing after the colon tells libcurl to leave that header out; otherwise it
        // can add one to a larger POST and wait for the server's answer.
        headers = curl_slist_append(headers, "Expect:");
        std::string body;
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_SHARE, share);
        curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
        // Together with the next option this opens and closes a connection per request, so the TCP
        // set-up is part of the time.
        curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
        // With the next option: give up when the transfer stays below 1 byte per second for 60
        // seconds.
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, velmora::default_user_agent);
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        // This also turns the request into a POST. libcurl keeps only the pointer, which a string
        // literal satisfies.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, "course.course_type=0&init=yes");
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &append_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
        curl_easy_perform(h);
        // The list has to live until the transfer is over, because the handle refers to it without
        // copying.
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
        // The result code is not looked at; a transfer that failed shows up here by its length.
        if (body.size() != 8000)
            state.SkipWithError("no body");
    }
    // Comes after the loop has cleaned up its handles, since a share that is still in use cannot
    // be released.
    curl_share_cleanup(share);
}
BENCHMARK(BM_BareCurl)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

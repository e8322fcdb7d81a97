/*
 * Fetches two pages, joins their texts and picks four items, each ended by "@", out of the result
 * into the notice record. Three of the values travel as base64; the version is plain text.
 */
#include "maker/announcement.h"

#include "base/blanks.h"
#include "web/text_codec.h"
#include "web/text_search.h"

namespace velmora {
namespace {

std::string decoded(std::string_view page, const std::string& key) {
    return base64_decode(remove_blanks(text_between(page, key, "@")), false);
}

}  // namespace

void read_announcement_items(std::string_view page, const std::string& prefix,
                             NoticeRecord& record) {
    record.product_announcement = decoded(page, prefix + "公告=");
    record.version = text_between(page, prefix + "版本=", "@");
    record.download_address = decoded(page, prefix + "下载=");
    // Read without the prefix, so the same item serves whichever prefix the caller passes.
    record.general_announcement = decoded(page, "总公告=");
}

void read_announcement_page(const HttpClient& http, const std::string& address,
                            const std::string& prefix, NoticeRecord& record) {
    std::string page = http.fetch_page({.url = address}).body;
    // The first page names the second: `mode=0&id=7">` in it leads to a request with
    // "?mode=0&id=7" added to the address.
    const std::string id = text_between(page, "mode=0&id=", "\">");
    // Appended, not substituted, so an item is found on either page.
    page += http.fetch_page({.url = address + "?mode=0&id=" + id}).body;
    read_announcement_items(page, prefix, record);
}

}  // namespace velmora

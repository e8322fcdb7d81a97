#pragma once
// The maker's announcement page: items of key, value and "@" giving the announcements, the
// newest version and the download address.

#include <string>
#include <string_view>

#include "maker/notice_record.h"
#include "web/http_client.h"

namespace velmora {

// Reads the page and the page it names ("?mode=0&id="), and overwrites the four fields
// (also with empty values).
void read_announcement_page(const HttpClient& http, const std::string& address,
                            const std::string& prefix, NoticeRecord& record);

// The pure part, for tests: the four items from the page text.
void read_announcement_items(std::string_view page, const std::string& prefix,
                             NoticeRecord& record);

}  // namespace velmora

#pragma once
// The notice record: the maker's newest version, download address and announcements, and
// the two settings the assistant needs (the portal host and the study clock's period), read
// at start from the notice service through ODBC.

#include <filesystem>
#include <functional>
#include <string>

namespace velmora {

struct NoticeRecord {
    std::string version;
    std::string download_address;
    std::string portal_host;
    std::string study_timer_period_ms;
    std::string product_announcement;
    std::string general_announcement;
    std::string service_announcement;
    std::string announcement;
};

// The product key the service knows this program by (GBK).
std::string notice_product_key();

// What the notice read reports when the service cannot be reached.
struct NoticeReadHooks {
    std::function<void(const std::string& message)> show_error;
    std::function<void(const std::string& address)> open_address;
};

// Reads the product's row into the record (version and download address only while they
// are empty), then composes the announcement. A service that cannot be reached shows
// the connection failure message with the download address and opens the built-in
// download page.
void read_notice_record(NoticeRecord& record, const std::string& connection_string,
                        const std::string& builtin_download_address, const NoticeReadHooks& hooks);

// The host of the portal's pages: the record's, blanks removed; when the record gives none
// (the service could not be read), the built-in portal host, and `fell_back` is set so
// the caller can say so.
std::string portal_host_from(const NoticeRecord& record, const std::string& builtin_host,
                             bool& fell_back);

// The embedded default service: a SQLite database "notice.db" in the data folder, reached
// through the SQLite3 ODBC driver. Creates it with the product's row (version "3.4", the
// built-in portal host, period 45000) when it does not exist. Returns its connection string.
std::string default_notice_connection(const std::filesystem::path& data_dir,
                                      const std::string& builtin_portal_host);

// Creates a SQLite notice database with the product's row; false when it cannot.
bool create_notice_database(const std::filesystem::path& database, const std::string& portal_host,
                            const std::string& study_timer_period_ms);

}  // namespace velmora

/*
 * Fills the notice record from a database row read through ODBC, composes the full announcement,
 * and can make a local SQLite database that holds such a row. default_notice_connection yields a
 * connection string that read_notice_record accepts, and portal_host_from then takes the host from
 * the filled record. The product key is GBK in the program and UTF-8 in the database, so the query
 * and the insert both convert it.
 */
#include "maker/notice_record.h"

#include "base/path_text.h"
#include "base/blanks.h"

#include "base/log.h"
#include "maker/odbc.h"
#include "version.h"
#include "web/text_codec.h"

namespace velmora {

std::string notice_product_key() {
    return "Velmora教育网挂机辅助";
}

void read_notice_record(NoticeRecord& record, const std::string& connection_string,
                        const std::string& builtin_download_address, const NoticeReadHooks& hooks) {
    OdbcConnection db;
    std::vector<OdbcConnection::Row> rows;
    // The key is a parameter, still matched with LIKE as the service has always done.
    const bool read =
        db.connect(connection_string) && db.execute("select * from notice_table where name like ?",
                                                    {gbk_to_utf8(notice_product_key())}, &rows);
    if (read) {
        if (!rows.empty()) {
            // The names asked for must be lower case, because OdbcConnection::execute lowers its
            // row keys. A column the table lacks gives an empty text.
            auto column = [&](const char* name) {
                auto it = rows.front().find(name);
                return it == rows.front().end() ? std::string{} : utf8_to_gbk(it->second);
            };
            if (record.version.empty()) {
                record.version = column("ver");
            }
            // Unlike the version and the download address, this field, the host and the period are
            // overwritten even when they already hold a value.
            record.service_announcement = column("con");
            if (record.download_address.empty()) {
                record.download_address = column("xiazai");
            }
            record.portal_host = column("tel");
            record.study_timer_period_ms = column("jb");
        } else {
            log_warning("notice service: no row for this product");
        }
    } else {
        // The connection string may hold a password: only the driver's diagnostic is logged.
        log_warning("notice service: " + db.error());
        // Both hooks are optional; calling an empty std::function would throw. The message shows
        // the download address the record already holds, while the page opened is the built-in
        // one.
        if (hooks.show_error) {
            hooks.show_error("连接服务器失败！请更新软件下载地址" + record.download_address);
        }
        if (hooks.open_address) {
            hooks.open_address(builtin_download_address);
        }
    }
    // Composed after a failed read too, so the product and general announcements must be in the
    // record before this call. Empty parts keep their line breaks: "A", "" and "C" give
    // "A\r\n\r\nC".
    record.announcement = record.product_announcement + "\r\n" + record.general_announcement +
                          "\r\n" + record.service_announcement;
}

namespace {

// SQLite reads either separator on Windows; the driver of the host that Wine's ODBC hands the
// call to reads only "/".
std::string sqlite_connection(const std::filesystem::path& database) {
    return "Driver=SQLite3;Database=" + utf8_with_slashes(database) + ";";
}

}  // namespace

bool create_notice_database(const std::filesystem::path& database, const std::string& portal_host,
                            const std::string& study_timer_period_ms) {
    OdbcConnection db;
    // The chain stops at the first step that fails, so the error logged below belongs to that
    // step. The values follow the order of the column list; the announcement and the download
    // address start empty.
    const bool created =
        db.connect(sqlite_connection(database)) &&
        db.execute(
            "create table if not exists notice_table "
            "(name text, ver text, con text, xiazai text, tel text, jb text)",
            {}) &&
        db.execute(
            "insert into notice_table (name, ver, con, xiazai, tel, jb) values (?, ?, ?, ?, ?, ?)",
            {gbk_to_utf8(notice_product_key()), program_version, "", "", portal_host,
             study_timer_period_ms});
    if (!created) {
        log_warning("notice service: cannot create the local notice database: " + db.error());
    }
    return created;
}

std::string default_notice_connection(const std::filesystem::path& data_dir,
                                      const std::string& builtin_portal_host) {
    const std::filesystem::path database = data_dir / "notice.db";
    // An existing database is left as it is, so its host and period win over the built-in ones.
    if (!std::filesystem::exists(database)) {
        create_notice_database(database, builtin_portal_host, "45000");
    }
    return sqlite_connection(database);
}

std::string portal_host_from(const NoticeRecord& record, const std::string& builtin_host,
                             bool& fell_back) {
    // Blanks are removed before the test, so a host of blanks alone also falls back.
    const std::string host = remove_blanks(record.portal_host);
    fell_back = host.empty();
    // An empty host would send every request to "http:///...".
    return fell_back ? builtin_host : host;
}

}  // namespace velmora

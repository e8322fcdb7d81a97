/*
 * Runs the notice reader against real SQLite files through a connection string, then checks what
 * the engine does with an unusable timer period. The sqlite3 shell fills or edits a database,
 * read_notice_record copies the row into a NoticeRecord, and two callbacks receive the error text
 * and the address to open. The last test skips the database and hands the period text straight to
 * the engine.
 */
#include "maker/notice_record.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine_fixture.h"
#include "support/temp_dir.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

std::string connection_to(const std::filesystem::path& db) {
    return "Driver=SQLite3;Database=" + db.string() + ";";
}

TEST(NoticeRecord, ReadsARowWrittenByTheSqliteTool) {
    TempDir dir;
    const auto db = dir.path / "maker.db";
    // Written the way the maker would: UTF-8 through the sqlite3 shell. Another product's
    // row comes first, so only the match on this product's key finds the right one.
    const std::string sql =
        "create table notice_table (name text, ver text, con text, xiazai text, tel text, jb text);"
        "insert into notice_table values ('其他产品', '9', 'x', 'y', 'z', '1');"
        "insert into notice_table values ('Velmora教育网挂机辅助', '3.5', '服务公告：周末维护', "
        "'http://dl.example/v35', ' www.portal.example ', '45000');";
    // The shell sees the SQL inside double quotes, so the statements quote their values with
    // single quotes only. The text goes in as UTF-8, yet the expectations below use the
    // unconverted literals, so the reader has to convert it back.
    const std::string command = "sqlite3 '" + db.string() + "' \"" + gbk_to_utf8(sql) + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);

    NoticeRecord record;
    record.version = "3.6";  // the announcement page's version wins
    int errors = 0;
    // Both callbacks raise the same counter, so zero means that neither an error nor a page to
    // open was reported.
    read_notice_record(
        record, connection_to(db), "http://builtin.example/",
        {[&](const std::string&) { ++errors; }, [&](const std::string&) { ++errors; }});
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(record.version, "3.6");
    EXPECT_EQ(record.download_address, "http://dl.example/v35");
    EXPECT_EQ(record.service_announcement, "服务公告：周末维护");
    // The spaces around the host come back as stored; the reader does not trim them.
    EXPECT_EQ(record.portal_host, " www.portal.example ");
    EXPECT_EQ(record.study_timer_period_ms, "45000");
    EXPECT_EQ(record.announcement, "\r\n\r\n服务公告：周末维护");
}

TEST(NoticeRecord, AFailedConnectionReportsAndOpensTheDownloadPage) {
    NoticeRecord record;
    record.download_address = "http://dl.example/page";
    std::vector<std::string> errors, opened;
    read_notice_record(record, "Driver=NoSuchDriver;Database=/nonexistent;",
                       "http://builtin.example/",
                       {[&](const std::string& m) { errors.push_back(m); },
                        [&](const std::string& a) { opened.push_back(a); }});
    // The message names the address already in the record, while the page opened is the built-in
    // one passed as an argument.
    EXPECT_EQ(
        errors,
        (std::vector<std::string>{"连接服务器失败！请更新软件下载地址http://dl.example/page"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://builtin.example/"}));
    EXPECT_EQ(record.portal_host, "");
    EXPECT_EQ(record.announcement, "\r\n\r\n");
}

TEST(NoticeRecord, TheLocalDefaultIsCreatedOnceWithTheProductRow) {
    TempDir dir;
    const std::string connection = default_notice_connection(dir.path, "www.portal.example:8080");
    EXPECT_TRUE(std::filesystem::exists(dir.path / "notice.db"));
    NoticeRecord record;
    read_notice_record(record, connection, "http://builtin.example/", {});
    // No version was set beforehand, so the row's own comes through, unlike the 3.6 kept above.
    EXPECT_EQ(record.version, "3.4");
    EXPECT_EQ(record.portal_host, "www.portal.example:8080");
    EXPECT_EQ(record.study_timer_period_ms, "45000");
    // A second start keeps what the user or the maker changed.
    const std::string update = "sqlite3 '" + (dir.path / "notice.db").string() +
                               "' \"update notice_table set jb = '30000'\"";
    ASSERT_EQ(std::system(update.c_str()), 0);
    // The different host shows that an existing row is not seeded again: 8080 must survive below.
    default_notice_connection(dir.path, "other.example");
    NoticeRecord again;
    read_notice_record(again, connection, "http://builtin.example/", {});
    EXPECT_EQ(again.study_timer_period_ms, "30000");
    EXPECT_EQ(again.portal_host, "www.portal.example:8080");
}

class EmptyPeriod : public EngineTest {};

TEST_F(EmptyPeriod, StudiesInRealTimeInsteadOfSittingSilent) {
    // A period of 0 would leave the clock stopped and the run silent for ever.
    for (const char* period : {"", "0", "-5", "abc", "3000000000"}) {
        // Periods add up across passes; uncleared, the second would hold 45000 twice.
        periods.clear();
        // 3000000000 is a number but exceeds a 32-bit int's 2147483647, so it must fall back as
        // well.
        make_engine(period);
        log_in();
        EXPECT_EQ(front_id(), "1001") << period;
        EXPECT_EQ(periods, (std::vector<int>{45000})) << period;
        // Ends this pass's engine before the next is made; the framework calls it once more after
        // the body.
        TearDown();
    }
}

}  // namespace
}  // namespace velmora::test

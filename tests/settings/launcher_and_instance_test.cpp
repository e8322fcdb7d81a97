/*
 * Checks how the launcher's controls map to their file and to study settings, how a running copy
 * gets its number and cookie folder, which addresses may be opened, and how the announcement page
 * is decoded. The launcher tests address radio buttons and edit boxes by index, while the file
 * counts them from 1. read_launcher_state() gives optional values, so a missing key stays
 * distinguishable, and study_settings_from() turns a full state into rules. The tests share no
 * state: where files are needed a TempDir is made, and the page test talks to a server of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "maker/announcement.h"
#include "platform/instance_lock.h"
#include "platform/shell_open.h"
#include "settings/launcher_settings.h"
#include "support/raw_http_server.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

TEST(LauncherSettings, RestoresWhatTheFileSays) {
    TempDir dir;
    const auto file = dir.path / "settings.dat";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before it
    // is read. Key number n goes to index n - 1, and 单选框1 is left out on purpose.
    std::ofstream(file, std::ios::binary)
        << "[单选框]\r\n单选框2=真\r\n单选框3=1\r\n单选框4=假\r\n单选框5=\r\n"
           "[编辑框]\r\n编辑框2=10\r\n编辑框1=a><br><b\r\n";
    const StoredLauncherState s = read_launcher_state(file);
    EXPECT_EQ(s.radio[0], std::nullopt);
    EXPECT_EQ(s.radio[1], true);
    EXPECT_EQ(s.radio[2], true);  // any text but 假 turns it on
    EXPECT_EQ(s.radio[3], false);
    EXPECT_EQ(s.radio[4], std::nullopt);  // empty: as designed
    // The mark ><br>< in the file stands for a line break, as a value must fit on one line. Box 2
    // is listed before box 1, which shows that the order of keys does not matter.
    EXPECT_EQ(s.edit[0], "a\r\nb");
    EXPECT_EQ(s.edit[1], "10");
    EXPECT_EQ(s.edit[2], std::nullopt);
}

TEST(LauncherSettings, WritesEveryControlByteForByte) {
    TempDir dir;
    const auto file = dir.path / "settings.dat";
    LauncherState state;
    state.radio = {true, false, false, false, true, false, false};
    state.edit = {"公告一\r\n公告二", "60", "", "08:00-22:00"};
    ASSERT_TRUE(write_launcher_state(file, state));
    // Compares raw bytes, so the order of sections and keys, the CRLF line ends and the mark for a
    // line break are all fixed. An empty box is still written, as a key with nothing after the
    // equals sign.
    EXPECT_EQ(TempDir::read_file(file),
              "[单选框]\r\n单选框1=真\r\n单选框2=假\r\n单选框3=假\r\n单选框4=假\r\n单选框5="
              "真\r\n单选框6=假\r\n单选框7=假\r\n"
              "[编辑框]\r\n编辑框1=公告一><br><公告二\r\n编辑框2=60\r\n编辑框3=\r\n"
              "编辑框4=08:00-22:00\r\n");
}

TEST(LauncherSettings, StartButtonSettings) {
    // Builds a state from the seven radio buttons and the two total-hours boxes: the close box is
    // edit[1], the shut-down box edit[2].
    auto with = [](std::array<bool, 7> radio, std::string close = "", std::string shut = "") {
        LauncherState s;
        s.radio = radio;
        s.edit = {"", close, shut, ""};
        return study_settings_from(s);
    };
    EXPECT_EQ(with({false, false, true, false, false, false, false}), std::nullopt);  // no kind
    // radio[1] chooses elective courses and radio[4] the close rule. The rule is not applied to
    // electives, so the 10 in its box leaves the hours at 0.
    auto elective = with({false, true, false, false, true, false, false}, "10");
    ASSERT_TRUE(elective);
    EXPECT_EQ(elective->course_kind, CourseKind::elective);
    EXPECT_EQ(elective->stop_mode, StopMode::none);
    EXPECT_EQ(elective->close_at_total_hours, 0);
    // The same rule with required courses takes effect, and the hours are cut to a whole number:
    // 7.9 becomes 7.
    auto close = with({true, false, false, false, true, false, false}, "7.9");
    EXPECT_EQ(close->close_at_total_hours, 7);
    EXPECT_EQ(close->stop_mode, StopMode::total_hours);
    for (const char* bad : {"0", "abc", "-3"}) {
        auto none = with({true, false, false, false, true, false, false}, bad);
        EXPECT_EQ(none->stop_mode, StopMode::none) << bad;
    }
    // The daily rules need no number in a box. radio[3] is the daily shut-down and radio[6] the
    // daily wait; both give daily_hours as the stop mode.
    auto daily = with({true, false, false, true, false, false, false});
    EXPECT_EQ(daily->daily_shut_down, true);
    EXPECT_EQ(daily->stop_mode, StopMode::daily_hours);
    auto wait = with({true, false, false, false, false, false, true});
    EXPECT_TRUE(wait->daily_wait);
    EXPECT_FALSE(wait->daily_close_program || wait->daily_shut_down);
    EXPECT_EQ(wait->stop_mode, StopMode::daily_hours);
}

// The study hours box: its own hours, else velmora.ini's; a text that is not hours is refused.
TEST(LauncherSettings, TheStudyHoursBoxOrTheDefault) {
    const HoursOfDay ini = *HoursOfDay::parse("09:00-21:00");
    LauncherState s;
    // A course kind must be on, or study_settings_from() would return nothing and the dereference
    // in the loop would fail.
    s.radio[elective_courses] = true;
    for (const auto& [box, usable, hours] :
         {std::tuple<const char*, bool, const char*>{"", true, "09:00-21:00"},
          {"  ", true, "09:00-21:00"},
          {"08:00-12:00, 14:00-18:00", true, "08:00-12:00,14:00-18:00"},
          {"00:00-24:00", true, ""},
          {"8点到10点", false, ""},
          {"08:00-08:00", false, ""}}) {
        s.edit[study_hours_box] = box;
        EXPECT_EQ(study_hours_usable(s), usable) << box;
        if (usable) {
            // The hours are compared in their normal form: the blank after the comma goes, blanks
            // alone count as an empty box and take the default, and the whole day 00:00-24:00
            // reads as an empty text.
            EXPECT_EQ(study_settings_from(s, ini)->study_hours.text(), hours) << box;
        }
    }
}

TEST(LauncherSettings, TotalHoursMustBeAWholeHourOrMoreWithinRange) {
    const std::string too_long(400, '9');  // more than any number type holds
    const std::pair<std::string, bool> cases[] = {
        {"1", true},
        {"7.9", true},
        {" 10000", true},
        {"0010000", true},
        {"+12", true},
        {"60学时", true},  // read by its leading number, as designed
        {"10000.5", false},
        {"10001", false},
        {"3000000000", false},  // beyond an int
        {too_long, false},
        {"0", false},
        {"0.5", false},  // cut to whole hours it would be
                         // 0: no rule at all
        {"0.00000001", false},
        {"-3", false},
        {"-" + too_long, false},
        {"abc", false},
        {"", false},
    };
    for (const auto& [text, usable] : cases) {
        EXPECT_EQ(usable_stop_hours(text), usable) << text;
        // Either box of the total-hours rules, with its rule on and required courses.
        for (const size_t box : {1u, 2u}) {
            LauncherState s;
            // Box 1 belongs to radio[4] and box 2 to radio[5], so one rule is on at a time. The
            // seventh button is not listed and starts as false.
            s.radio = {true, false, false, false, box == 1, box == 2};
            s.edit[box] = text;
            EXPECT_EQ(stop_hours_usable(s), usable) << text;
            const auto settings = study_settings_from(s);
            ASSERT_TRUE(settings);
            const int hours =
                box == 1 ? settings->close_at_total_hours : settings->shut_down_at_total_hours;
            EXPECT_EQ(settings->stop_mode, usable ? StopMode::total_hours : StopMode::none) << text;
            // std::stod runs only for usable texts; for the 400 nines it would throw. It stops at
            // the first character that is no number, so 60学时 gives 60, as the settings do.
            EXPECT_EQ(hours, usable ? static_cast<int>(std::stod(text)) : 0) << text;
            // Boxes that are not read are not judged.
            s.radio[box + 3] = false;
            EXPECT_TRUE(stop_hours_usable(s)) << text;
            // With elective courses the total-hours rules are not read, so even a text such as abc
            // must not block the start.
            s.radio = {false, true, false, false, box == 1, box == 2};
            EXPECT_TRUE(stop_hours_usable(s)) << text;
        }
    }
}

// The versions must differ by more than a trace: 3.40000001 is taken as equal to 3.4. An empty
// version offers nothing.
TEST(LauncherSettings, NewVersionOffer) {
    EXPECT_FALSE(newer_version_offered("3.4", "3.4"));
    EXPECT_FALSE(newer_version_offered("3.4", "3.40000001"));
    EXPECT_TRUE(newer_version_offered("3.4", "3.5"));
    EXPECT_FALSE(newer_version_offered("3.4", ""));
}

TEST(Instances, SmallestFreeNumberAndItsOwnCookieFolder) {
    TempDir dir;
    // Held by pointer so that the number can be given back in the middle of the test by reset().
    auto first = std::make_unique<InstanceLock>(dir.path, "Velmora");
    EXPECT_EQ(first->number(), 1);
    // Another process while the first runs gets 2.
    const pid_t child = fork();
    if (child == 0) {
        InstanceLock second(dir.path, "Velmora");
        // _exit skips destructors, so the child does not run those of the TempDir and the lock it
        // inherited by fork. Its number travels back as the exit status.
        _exit(second.number());
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    // Once the first copy has gone, its number is the smallest free one again, so the third gets 1
    // and not 3.
    first.reset();
    InstanceLock third(dir.path, "Velmora");
    EXPECT_EQ(third.number(), 1);

    const auto cookies = private_cookie_folder(dir.path, third.number());
    EXPECT_EQ(cookies, dir.path / "varnok" / "only1cookies_1");
    struct stat st {};
    ASSERT_EQ(::stat(cookies.c_str(), &st), 0);
    // The mask drops the file-type bits. Only the owner may enter the folder, as it holds cookies
    // of a logged-in session.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Instances, FoldersThatAreNotPrivateAreRefused) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "elsewhere");
    // The link leads to a real folder, and it is refused all the same: an empty path comes back
    // instead of a cookie folder.
    std::filesystem::create_directory_symlink(dir.path / "elsewhere", dir.path / "varnok");
    EXPECT_EQ(private_cookie_folder(dir.path, 1), std::filesystem::path{});
    std::filesystem::remove(dir.path / "varnok");
    // Giving a folder to another user needs root, so this half is skipped for ordinary users. A
    // folder with a different owner is refused like the link.
    if (::getuid() == 0) {
        std::filesystem::create_directory(dir.path / "varnok");
        ASSERT_EQ(::chown((dir.path / "varnok").c_str(), 65534, 65534), 0);
        EXPECT_EQ(private_cookie_folder(dir.path, 1), std::filesystem::path{});
    }
}

TEST(ShellOpen, OnlyWebAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"http://dl.example/v35", true},
        {"HTTPS://dl.example/a?b=c", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"http://dl.example/a b", false},  // blanks and control characters make no address
        {"http://dl.example/\n", false},
        {"", false},
    };
    // The yes-or-no test and the function that returns the checked address must agree for each
    // text, as callers may use either.
    for (const auto& [address, openable] : cases) {
        EXPECT_EQ(is_openable_address(address), openable) << address;
        EXPECT_EQ(checked_desktop_address(address).has_value(), openable) << address;
    }
    EXPECT_FALSE(shell_open("file:///etc/passwd"));  // refused before anything is started
    // GBK from the maker's page reaches the desktop as a valid address.
    EXPECT_EQ(address_for_desktop("http://dl.example/新版/v3.5.zip?a=1"),
              "http://dl.example/%E6%96%B0%E7%89%88/v3.5.zip?a=1");
}

TEST(Announcement, ItemsAndTheirDecoding) {
    // Both fields start with old values to show that items found on the page replace them.
    NoticeRecord record{.version = "old", .download_address = "old"};
    // "5pys5ZOB5YWs5ZGK" is the UTF-8 of 本品公告 in Base64; the page bytes are taken as text.
    read_announcement_items(
        "Velmora公告=5pys 5ZOB\r\n5YWs5ZGK@Velmora版本= 3.5 @Velmora版本=9@"
        "Velmora下载=aHR0cDovL2RsLmV4YW1wbGUvdjM1@",
        "Velmora", record);
    // The blank and the line break inside the Base64 text are passed over, so its two halves
    // decode as one. The version item is plain text and is not decoded.
    EXPECT_EQ(record.product_announcement, "\xE6\x9C\xAC\xE5\x93\x81\xE5\x85\xAC\xE5\x91\x8A");
    EXPECT_EQ(record.version, " 3.5 ");  // the first occurrence, spaces kept
    EXPECT_EQ(record.download_address, "http://dl.example/v35");
    EXPECT_EQ(record.general_announcement, "");
}

TEST(Announcement, ReadsThePageAndThePageItNames) {
    RawHttpServer server([](const RecordedRequest& r) {
        if (r.path() == "/notice.html") {
            // The first page answers with a link only. The second request carries a query, so its
            // path no longer equals /notice.html and the handler falls through to the items.
            return http_reply("HTTP/1.1 200 OK", "", "<a href=\"show.asp?mode=0&id=17\">list</a>");
        }
        return http_reply("HTTP/1.1 200 OK", "", "总公告=5oC7@Velmora版本=3.6@");
    });
    CookieJar jar;
    HttpClient http(jar);
    NoticeRecord record;
    read_announcement_page(http, server.base_url() + "/notice.html", "Velmora", record);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Just the query is taken from the link: it is put on the path of the first page, and show.asp
    // is not requested.
    EXPECT_EQ(requests[1].path(), "/notice.html?mode=0&id=17");
    EXPECT_EQ(record.version, "3.6");
    EXPECT_EQ(record.general_announcement, "\xE6\x80\xBB");
}

}  // namespace
}  // namespace velmora::test

// The supervisor's choices file: the bytes it has always had, values no copy takes read as
// the defaults, and an account's choices found under any spelling of it and kept there.

#include "settings/supervisor_choices.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace velmora::test {
namespace {

TEST(SupervisorChoicesFile, WrittenInItsOwnLayoutBesideWhatElseItHolds) {
    TempDir dir;
    dir.write("choices.dat", "; kept\r\n[other]\r\nk=v\r\n");
    // The second row keeps its defaults, so the expected bytes below show a default written out in
    // full: 假, required, none, 50 and an empty 学习时段.
    const std::vector<KeptChoices> rows = {
        {"demo", {.ticked = true, .kind = "elective", .stop = "total-close", .hours = 15,
                  .study_hours = "08:00-22:00"}},
        {"second", {}},
    };
    ASSERT_TRUE(write_supervisor_choices(dir.path / "choices.dat", rows));
    // Sections are added after whatever the file already holds, in the order of the rows, and
    // every line ends in CRLF.
    EXPECT_EQ(dir.read("choices.dat"),
              "; kept\r\n[other]\r\nk=v\r\n"
              "[demo]\r\n选择=真\r\n课程=elective\r\n关闭规则=total-close\r\n学时=15\r\n"
              "学习时段=08:00-22:00\r\n"
              "[second]\r\n选择=假\r\n课程=required\r\n关闭规则=none\r\n学时=50\r\n学习时段=\r\n");
    // The file existed before the save, so the mode has to hold for a rewritten file and not just
    // for a new one. The 0777 mask drops the file type bits from the comparison.
    struct stat st {};
    ASSERT_EQ(::stat((dir.path / "choices.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "beside the accounts file, for its owner only";

    // The result has one row per account asked for, in the same order. "third" has no section and
    // still gets a row, under its own name and with the defaults.
    const auto read =
        read_supervisor_choices(dir.path / "choices.dat", {"demo", "second", "third"});
    // Fatal on purpose: the indexing below would run past the end of a shorter result.
    ASSERT_EQ(read.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(read[i].section, rows[i].section);
        EXPECT_EQ(read[i].choices, rows[i].choices) << rows[i].section;
    }
    EXPECT_EQ(read[2].section, "third");
    EXPECT_EQ(read[2].choices, SupervisorChoices{});
}

TEST(SupervisorChoicesFile, WhatIsKeptForAnAccountAndWhatReadsAsTheDefault) {
    struct Case {
        const char* why;
        const char* text;
        SupervisorChoices choices;
        const char* section;
    };
    // Hours are clamped, not refused: 0 reads as 1 and 99999 as 10000, while 12.7 keeps its whole
    // part, 12. An unknown kind or rule falls back to the default instead.
    const Case cases[] = {
        {"no file", "", {}, "demo"},
        {"ticked", "[demo]\r\n选择=真\r\n", {.ticked = true}, "demo"},
        {"ticked only by 真", "[demo]\r\n选择=是\r\n", {}, "demo"},
        {"a kind and a rule no copy takes", "[demo]\r\n课程=optional\r\n关闭规则=weekly\r\n", {},
         "demo"},
        {"hours below one", "[demo]\r\n学时=0\r\n", {.hours = 1}, "demo"},
        {"hours beyond any course load", "[demo]\r\n学时=99999\r\n", {.hours = 10000}, "demo"},
        {"hours by their leading number", "[demo]\r\n学时=12.7 学时\r\n", {.hours = 12}, "demo"},
        {"study hours trimmed", "[demo]\r\n学习时段= 08:00-22:00 \r\n",
         {.study_hours = "08:00-22:00"}, "demo"},
        {"another spelling of the account", "[ｄｅｍｏ]\r\n课程=elective\r\n", {.kind = "elective"},
         "ｄｅｍｏ"},
        {"the first section of the account", "[ｄｅｍｏ]\r\n课程=elective\r\n[demo]\r\n课程=required\r\n",
         {.kind = "elective"}, "ｄｅｍｏ"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Empty text writes nothing, so that case reads a path that does not exist.
        if (*c.text != '\0') {
            dir.write("choices.dat", c.text);
        }
        // Every case asks for the ASCII "demo"; the section returned is the spelling found in the
        // file. In the last case both sections match, and the earlier one gives elective.
        const auto read = read_supervisor_choices(dir.path / "choices.dat", {"demo"});
        ASSERT_EQ(read.size(), 1u) << c.why;
        EXPECT_EQ(read[0].choices, c.choices) << c.why;
        EXPECT_EQ(read[0].section, c.section) << c.why;
    }
}

// Saved back under the spelling they were read from: no second section for the account.
TEST(SupervisorChoicesFile, ChoicesGoBackToTheSectionTheyCameFrom) {
    TempDir dir;
    dir.write("choices.dat", "[ｄｅｍｏ]\r\n课程=elective\r\n");
    auto rows = read_supervisor_choices(dir.path / "choices.dat", {"demo"});
    ASSERT_EQ(rows.size(), 1u);
    rows[0].choices.ticked = true;
    ASSERT_TRUE(write_supervisor_choices(dir.path / "choices.dat", rows));
    // 课程 stays on its old line and the missing keys follow it, so the order differs from that of a
    // newly made section.
    EXPECT_EQ(dir.read("choices.dat"),
              "[ｄｅｍｏ]\r\n课程=elective\r\n选择=真\r\n关闭规则=none\r\n学时=50\r\n学习时段=\r\n");
}

TEST(SupervisorChoices, TheRuleAsTheCopyTakesIt) {
    struct Case {
        const char* stop;
        int hours;
        const char* argument;
        bool own_hours;
        bool daily;
    };
    // Hours reach the argument just for the total rules: 15 is dropped for none and daily-wait,
    // but gives total-close:15.
    const Case cases[] = {
        {"none", 15, "none", false, false},
        {"daily-wait", 15, "daily-wait", false, true},
        {"total-close", 15, "total-close:15", true, false},
        {"total-shutdown", 200, "total-shutdown:200", true, false},
    };
    for (const Case& c : cases) {
        const SupervisorChoices choices{.stop = c.stop, .hours = c.hours};
        EXPECT_EQ(stop_argument(choices), c.argument);
        EXPECT_EQ(total_hours_rule(c.stop), c.own_hours) << c.stop;
        EXPECT_EQ(daily_rule(c.stop), c.daily) << c.stop;
    }
}

}  // namespace
}  // namespace velmora::test

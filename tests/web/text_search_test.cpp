/*
 * Checks two ways to cut text out of a page between a left and a right marker. text_between
 * returns the first hit as a string, empty if there is none, and ignores ASCII case;
 * texts_between_all returns a list of hits and minds case. Both take GBK text. The last test
 * compares the list form with a reference implementation on random input.
 */
#include "web/text_search.h"

#include <gtest/gtest.h>

#include <random>

#include "support/look_behind_reference.h"

namespace velmora {
namespace {

struct BetweenCase {
    const char* name;
    std::string text;
    std::string left;
    std::string right;
    std::string expected;
};

TEST(TextBetween, Cases) {
    // The search takes the first left marker and then the first right marker after it, so [a[b]
    // gives a[b, and a right marker standing earlier is passed over. In a marker, #引号 stands for a
    // double quote.
    const BetweenCase cases[] = {
        {"first pair", "<b>one</b><b>two</b>", "<b>", "</b>", "one"},
        {"ascii case ignored", "<TR><TD>42</TD></TR>", "<td>", "</td>", "42"},
        {"left missing", "<b>one</b>", "<i>", "</b>", ""},
        {"right only before left", "</b>xx<b>yy", "<b>", "</b>", ""},
        {"nothing between", "a<b></b>", "<b>", "</b>", ""},
        {"left repeats inside", "[a[b]", "[", "]", "a[b"},
        {"not trimmed", "= 5 ;", "=", ";", " 5 "},
        {"quote alias", "value=\"42\" x", "value=#引号", "#引号", "42"},
        // 0x81 0x41 is one character whose second byte is 'A'.
        {"no match at second byte",
         "\x81"
         "A=1;A=2;",
         "A=", ";", "2"},
        {"chinese markers", "姓名：张三<br>", "姓名：", "<br>", "张三"},
        {"multi line", "<td>\r\nline\r\n</td>", "<td>", "</td>", "\r\nline\r\n"},
    };
    for (const auto& c : cases) {
        // An empty result does not tell a missing marker from an empty pair; the name in the
        // message tells which case failed.
        EXPECT_EQ(text_between(c.text, c.left, c.right), c.expected) << c.name;
    }
}

// An empty pair adds an empty string to the list, so positions still match the cells of a table
// row, while a page without pairs gives an empty list.
TEST(TextsBetweenAll, FindsEveryPairInOrder) {
    using List = std::vector<std::string>;
    EXPECT_EQ(texts_between_all("<td>1</td><td></td><td>3</td>", "<td>", "</td>"),
              (List{"1", "", "3"}));
    EXPECT_EQ(texts_between_all("<td>a\r\nb</td>", "<td>", "</td>"), (List{"a\r\nb"}));
    EXPECT_EQ(texts_between_all("", "<td>", "</td>"), List{});
}

TEST(TextsBetweenAll, CaseCounts) {
    EXPECT_TRUE(texts_between_all("<TD>42</TD>", "<td>", "</td>").empty());
}

TEST(TextsBetweenAll, ExcludedTextSkipsPair) {
    // The first pair holds ".*", so the match runs on to the next pair without it.
    auto found = texts_between_all("<a>x.*y</a><a>ok</a>", "<a>", "</a>");
    // The excluded text is left at its default here, and a pair that contains it gives no entry,
    // not even an empty one.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "ok");
}

TEST(TextsBetweenAll, MarkersAreLiteral) {
    // Brackets, parentheses, bars and backslashes are common pattern signs, so a marker used
    // without escaping would match something else or nothing.
    auto found = texts_between_all("f(a)[1]|f(a)[2]|", "f(a)[", "]|");
    EXPECT_EQ(found, (std::vector<std::string>{"1", "2"}));
    auto slashes = texts_between_all("\\d+\\7\\d+\\8", "\\d+\\", "\\");
    EXPECT_EQ(slashes, (std::vector<std::string>{"7"}));
}

TEST(TextsBetweenAll, LookBehindStopsAtPreviousMatch) {
    // Shared markers: the second search may not look back into the first match.
    EXPECT_EQ(texts_between_all("xAxBx", "x", "x"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(texts_between_all("aaa", "a", "a"), (std::vector<std::string>{"", ""}));
}

TEST(TextsBetweenAll, GbkMarkersAndContent) {
    auto found = texts_between_all("课程：数学；课程：语文；", "课程：", "；");
    EXPECT_EQ(found, (std::vector<std::string>{"数学", "语文"}));
}

}  // namespace
}  // namespace velmora

namespace velmora {
namespace {

TEST(TextsBetweenAll, AgreesWithTheLookBehindFormOnRandomPages) {
    // A fixed seed and plain remainders, with no distribution class, give the same 3000 rounds on
    // each run, so a failure can be repeated.
    std::mt19937 random(20261213);
    // Few pieces, many of them also markers, make hits, overlaps and excluded texts frequent even
    // in pages of at most 39 pieces.
    const std::string alphabet[] = {"a", "b", ".", "*", "<", ">", "\xD6\xD0", "\n"};
    const std::string markers[] = {"a", "ab", "<a>", "</a>", ".", "*", "a.", "\xD6\xD0", "ba"};
    const std::string exclusions[] = {".*", "a", "b*"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            text += alphabet[random() % std::size(alphabet)];
        const std::string& left = markers[random() % std::size(markers)];
        const std::string& right = markers[random() % std::size(markers)];
        const std::string& excluded = exclusions[random() % std::size(exclusions)];
        // ASSERT stops at the first difference, and the message holds all four inputs needed to
        // replay it.
        ASSERT_EQ(texts_between_all(text, left, right, excluded),
                  test::reference_pairs(text, left, right, excluded))
            << "text [" << text << "] left [" << left << "] right [" << right << "] excluded ["
            << excluded << "]";
    }
}

}  // namespace
}  // namespace velmora

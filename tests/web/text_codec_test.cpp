/*
 * Checks the conversions between GBK, UTF-8 and UTF-16 and the URL and base64 codecs built around
 * them. Malformed input does not raise an error: it turns into a default character or stays as it
 * was.
 */
#include "web/text_codec.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(Conversions, RoundTripGbkUtf8) {
    // Holds only if Chinese literals are GBK in the test program, so the UTF-8 side is spelled in
    // hex.
    const std::string gbk = "学时 credits 思悟";
    const std::string utf8 = gbk_to_utf8(gbk);
    EXPECT_EQ(utf8, "\xE5\xAD\xA6\xE6\x97\xB6 credits \xE6\x80\x9D\xE6\x82\x9F");
    EXPECT_EQ(utf8_to_gbk(utf8), gbk);
}

TEST(Conversions, UnconvertibleAndInvalidBecomeDefaultCharacter) {
    // The four bytes of one character give one question mark, not four.
    EXPECT_EQ(utf8_to_gbk("a\xF0\x9F\x98\x80z"), "a?z");  // an emoji GBK lacks
    EXPECT_EQ(utf8_to_gbk("a\xFFz"), "a?z");              // not UTF-8 at all
    EXPECT_EQ(text_to_wide("\xE4\xB8\xAD"), u"\u4E2D");
    EXPECT_EQ(wide_to_text(u"\u4E2D", code_page_utf8), "\xE4\xB8\xAD");
}

TEST(Conversions, BodyConversionComposesCombiningMarks) {
    // "e" + COMBINING ACUTE: GBK has the precomposed letter but not the mark.
    EXPECT_EQ(utf8_body_to_gbk("caf"
                               "e\xCC\x81"),
              "caf\xA8\xA6");
    // The plain conversion does not compose, so the e stays and the mark becomes a question mark.
    EXPECT_EQ(utf8_to_gbk("caf"
                          "e\xCC\x81"),
              "cafe?");
    EXPECT_EQ(utf8_body_to_gbk("\xE4\xB8\xAD"), "中");
}

// With true the decoded bytes are taken as UTF-8 and returned as GBK. A plus sign stays a plus,
// %00 is dropped, and incomplete or non-hex escapes are kept.
TEST(UrlDecode, Cases) {
    EXPECT_EQ(url_decode("%E4%B8%AD", true), "中");
    EXPECT_EQ(url_decode("%41", false), "A");
    EXPECT_EQ(url_decode("a%00b", false), "ab");
    EXPECT_EQ(url_decode("a+b%2b", false), "a+b+");
    EXPECT_EQ(url_decode("100%", false), "100%");
    EXPECT_EQ(url_decode("%zz%4", false), "%zz%4");
    EXPECT_EQ(url_decode("12%E5%88%86%2F30%E5%88%86%E9%92%9F", true), "12分/30分钟");
}

// The last flag picks UTF-8 or GBK bytes for the escapes; with the middle one false, even letters
// are escaped.
TEST(UrlEncode, Cases) {
    EXPECT_EQ(url_encode(" /", true, true), "%20%2F");
    EXPECT_EQ(url_encode("+/=", true, true), "%2B%2F%3D");
    EXPECT_EQ(url_encode("Az09-.", true, true), "Az09-.");
    EXPECT_EQ(url_encode("_~\n", true, true), "%5F%7E%0A");
    EXPECT_EQ(url_encode("中", true, true), "%E4%B8%AD");
    EXPECT_EQ(url_encode("中", true, false), "%D6%D0");
    EXPECT_EQ(url_encode("a", false, false), "%61");
}

TEST(Base64Decode, Cases) {
    using namespace std::string_literals;
    EXPECT_EQ(base64_decode("QQ==", false), "A");
    EXPECT_EQ(base64_decode("QUI=", false), "AB");
    EXPECT_EQ(base64_decode("QUJD", false), "ABC");
    // Without its padding the group still gives three bytes, the missing ones zero; true strips
    // them.
    EXPECT_EQ(base64_decode("QQ", false), "A\0\0"s);
    EXPECT_EQ(base64_decode("QQ", true), "A");
    EXPECT_EQ(base64_decode("QU JD\r\nRA==", false), "ABCD");
    EXPECT_EQ(base64_decode("QUJD\xA1\xA1RA==", false), "ABCD");  // full-width space
    EXPECT_EQ(base64_decode("5Lit", false), "\xE4\xB8\xAD");
    EXPECT_EQ(base64_decode("", false), "");
    EXPECT_EQ(base64_decode("=", false), "");
}

}  // namespace
}  // namespace velmora

#include "base/printable.h"

#include <gtest/gtest.h>

#include "base/log.h"

namespace velmora {
namespace {

TEST(Printable, NoControlByteReachesATerminalOrTheLog) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain 课程", "plain 课程"},
        {"red \x1b[31mtitle\x07", "red ?[31mtitle?"},
        {"line\r\nbreak\ttab", "line  break tab"},
        {"del\x7f", "del?"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(printable(in), out);
        EXPECT_EQ(printable_utf8(in), out);
    }
    // U+009B is a one-character CSI to some terminals; in GBK the same bytes are a character.
    EXPECT_EQ(printable_utf8("a\xc2\x9b" "31mb"), "a?31mb");
    EXPECT_EQ(printable("\xc2\x9b"), "\xc2\x9b");

    std::string logged;
    set_log_sink([&](LogLevel, std::string_view text) { logged = text; });
    log_warning("course \x1b]0;owned\x07");
    set_log_sink(nullptr);
    EXPECT_EQ(logged, "course ?]0;owned?");
}

}  // namespace
}  // namespace velmora

/*
 * Checks that UTC time points become ISO 8601 text and parse back unchanged, and that near misses
 * give nullopt.
 */
#include <gtest/gtest.h>

#include "base/calendar.h"

namespace velmora::test {
namespace {

using namespace std::chrono;

TEST(Calendar, IsoUtcRoundTripsAndRefusesOtherTexts) {
    const auto t = sys_days(year(2026) / 12 / 14) + hours(8) + minutes(13) + seconds(20);
    EXPECT_EQ(iso_utc(t), "2026-12-14T08:13:20Z");
    EXPECT_EQ(parse_iso_utc("2026-12-14T08:13:20Z"), t);
    EXPECT_EQ(parse_iso_utc("2028-02-29T00:00:00Z"), sys_days(year(2028) / 2 / 29));
    // February 30 has the right shape but is no real day; the last two keep the length but put a
    // sign where a digit belongs.
    for (const char* bad :
         {"", "2026-12-14T08:13:20", "2026-12-14 08:13:20Z", "2026-02-30T00:00:00Z",
          "2026-12-14T24:00:00Z", "2026-12-14T08:13:20Zx", "yesterday", "2026-12-14T-1:13:20Z",
          "2026-12-+4T08:13:20Z"}) {
        EXPECT_EQ(parse_iso_utc(bad), std::nullopt) << bad;
    }
    // tm_year counts from 1900, so the epoch gives 70.
    EXPECT_EQ(utc_calendar(0).tm_year, 70);
}

}  // namespace
}  // namespace velmora::test

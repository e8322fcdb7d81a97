// Numbers read from pages and labels and written back, whatever the user's locale, and the
// hours comparisons the stop rules make.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "base/numbers.h"

namespace velmora::test {
namespace {

// Run under both the starting locale and a decimal comma one, so the same table must hold in each.
void expect_number_forms() {
    struct Read {
        const char* text;
        double number;
        long long integer;
    };
    // Leading whitespace is skipped and reading stops at the first character that does not fit, so
    // "10,5" gives 10. Text without a number gives 0, and the integer form drops the fraction
    // towards zero: -1.5 gives -1.
    const Read reads[] = {
        {"10.5", 10.5, 10},
        {"\r\n\t\t10.5</td>", 10.5, 10},
        {" -1.5x", -1.5, -1},
        {"+2.25", 2.25, 2},
        {"12 min/30", 12, 12},
        {"3.", 3, 3},
        {".5", 0.5, 0},
        {"abc", 0, 0},
        {"", 0, 0},
        {"45000ms", 45000, 45000},
        {"10,5", 10, 10},
    };
    for (const auto& r : reads) {
        EXPECT_DOUBLE_EQ(leading_number(r.text), r.number) << r.text;
        EXPECT_EQ(leading_integer(r.text), r.integer) << r.text;
    }
    EXPECT_EQ(number_text(3.5), "3.5");
    EXPECT_EQ(number_text(52.0), "52");
    // The double sum is 0.30000000000000004, so the text must be rounded to fewer digits than a
    // double holds.
    EXPECT_EQ(number_text(0.1 + 0.2), "0.3");
    EXPECT_EQ(number_text(1.0 / 3), "0.3333333333333");
    EXPECT_EQ(number_text(10.75f), "10.75");
    // A float gets fewer digits than a double; widened first, this would show digits past its
    // precision, as in 0.33333334.
    EXPECT_EQ(number_text(1.0f / 3), "0.333333");
    EXPECT_EQ(number_text(0.0), "0");
}

TEST(Numbers, ReadAndWrittenWithADecimalPoint) {
    expect_number_forms();
}

TEST(Numbers, TheSameUnderADecimalCommaLocale) {
    // QCoreApplication applies the environment's locale; a German desktop must not read
    // "10.5" as 10 or write 3.5 as "3,5".
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup.sh generates it)";
    }
    expect_number_forms();
    // The expectations above do not end the test when they fail, so the old locale is put back for
    // later tests either way.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(Numbers, HourSumsReachTheirDecimalTargets) {
    // Adds in single precision and widens only the result, so the rounding error survives into the
    // comparison.
    auto float_sum = [](std::initializer_list<float> figures) {
        float sum = 0;
        for (float f : figures)
            sum += f;
        return static_cast<double>(sum);
    };
    struct Case {
        double value;
        double target;
        bool reaches;
    };
    // Shortfalls from rounding, up to about 5e-7 here, still count as reached, while a real gap of
    // 0.01, as in 4.99 against 5, does not.
    const Case cases[] = {
        {float_sum({0.8f, 1.8f, 1.8f, 0.6f}), 5, true},  // 4.9999995 in single precision
        {0.8 + 1.8 + 1.8 + 0.6, 5, true},
        {17.6 - 12.6, 5, true},                        // 4.99999999999 in double
        {17.6 - static_cast<double>(12.6f), 5, true},  // 4.99999962
        {0.1 * 3 + 4.7, 5, true},
        {83.0, 83, true},
        {4.9, 5, false},
        {4.99, 5, false},
        {59.5, 60, false},
        {82.9, 83, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hours_reach(c.value, c.target), c.reaches) << c.value << " vs " << c.target;
    }
}

}  // namespace
}  // namespace velmora::test

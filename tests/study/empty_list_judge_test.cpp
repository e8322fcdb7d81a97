// When a course list without a course row is believed: the portal's own figures judge it.

#include <gtest/gtest.h>

#include "study/empty_list_judge.h"

namespace velmora::test {
namespace {

using namespace std::chrono;
using Titles = std::vector<std::string>;

// Feeds judge_empty_list a table of portal figures and checks the verdict for each row. The
// facts() helper fills in defaults, so a row spells out only what it varies, and a last call
// checks which titles the judge reports as missing.
struct EmptyCase {
    const char* why;
    // No value in before means a first read; no value in completed means that list could not be
    // read, unlike an empty one.
    EmptyListFacts facts;
    EmptyListVerdict verdict;
};

// The defaults alone never earn belief: 16.5 of 50 hours leaves the plan unmet, and 5 minutes is
// short of the hour the test allows.
EmptyListFacts facts(std::optional<Titles> before, std::optional<Titles> completed,
                     std::optional<double> done = 16.5, std::optional<double> planned = 50,
                     minutes empty_for = minutes(5)) {
    // Filled by position: swapping the two title lists or the two hour figures would still
    // compile.
    return {std::move(before), std::move(completed), done, planned, empty_for};
}

TEST(EmptyListJudge, ThePortalsFiguresJudgeAListWithoutCourses) {
    const Titles listed = {"新时代党的建设总要求", "书法艺术欣赏"};
    // With earlier titles the completed list decides, whatever its order or extras; on a first
    // read the hours do, so 50 of 50 is believed.
    const EmptyCase cases[] = {
        {"every course listed before is now completed", facts(listed, Titles{"书法艺术欣赏", "其他", "新时代党的建设总要求"}),
         EmptyListVerdict::believed},
        {"a title the completed list shortens still matches",
         facts(listed, Titles{"新时代党的建设...", "书法艺术欣赏"}), EmptyListVerdict::believed},
        {"one course listed before is not completed: a notice, not the end",
         facts(listed, Titles{"书法艺术欣赏"}), EmptyListVerdict::contradicted},
        {"the completed list answers empty", facts(listed, Titles{}),
         EmptyListVerdict::contradicted},
        {"the completed list cannot be read", facts(listed, std::nullopt),
         EmptyListVerdict::figures_unreadable},
        {"the credit record cannot be read", facts(listed, listed, std::nullopt),
         EmptyListVerdict::figures_unreadable},
        {"a first read, the plan not met", facts(std::nullopt, Titles{"其他"}),
         EmptyListVerdict::contradicted},
        {"a first read, the plan met", facts(std::nullopt, Titles{"其他"}, 50, 50),
         EmptyListVerdict::believed},
        {"a first read, no plan to meet", facts(std::nullopt, Titles{}, 0, std::nullopt),
         EmptyListVerdict::contradicted},
        {"reads that agreed for an hour outweigh a course the portal withdrew",
         facts(listed, Titles{"书法艺术欣赏"}, 16.5, 50, minutes(60)), EmptyListVerdict::believed},
        {"… but not figures that cannot be read",
         facts(listed, std::nullopt, 16.5, 50, minutes(600)), EmptyListVerdict::figures_unreadable},
        {"a first read that agreed for an hour", facts(std::nullopt, Titles{}, 1, 50, minutes(61)),
         EmptyListVerdict::believed},
    };
    for (const EmptyCase& c : cases) {
        // Exactly 60 minutes already reaches this one-hour limit, yet 600 cannot replace an
        // unreadable list.
        EXPECT_EQ(judge_empty_list(c.facts, hours(1)).verdict, c.verdict) << c.why;
    }
    const auto judged = judge_empty_list(facts(listed, Titles{"书法艺术欣赏"}), hours(1));
    EXPECT_EQ(judged.missing, Titles{"新时代党的建设总要求"}) << "what the log names";
}

}  // namespace
}  // namespace velmora::test

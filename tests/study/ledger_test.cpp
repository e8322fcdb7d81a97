// The study record: what a run writes, copies writing at once, and the next day's audit of a
// credit the portal took back overnight.

#include <thread>

#include "engine_fixture.h"
#include "ledger/study_ledger.h"
#include "support/temp_dir.h"
#include "web/text_codec.h"

namespace velmora::test {
namespace {

using namespace std::chrono;

constexpr const char* study_start = "/portal/study!start.action";

class Ledger : public EngineTest {
protected:
    void SetUp() override {
        record = std::make_unique<StudyLedger>(dir.path / StudyLedger::file_name(), hours(8));
        ASSERT_TRUE(record->usable());
        ledger = record.get();
        // The portal writes completions on the machine's today: the engine's clock starts there.
        now = system_clock::now();
    }
    std::string today() const { return record->portal_day(now); }
    std::vector<LedgerSession> sessions() { return record->sessions("", "0000"); }

    TempDir dir;
    std::unique_ptr<StudyLedger> record;
};

// A run: each course a row with its minutes, how it ended and the credits around it; the day
// with the hours the portal counted and the time studied.
TEST_F(Ledger, ARunLeavesARowPerCourseAndPerDay) {
    // Each progress read counts 9 minutes: 12 + 9 at the start, the whole 30 at the first tick.
    scenario.minutes_per_read = 9;
    make_engine();
    log_in();
    ASSERT_EQ(front_id(), "1001");
    now += minutes(18);
    engine->tick();
    ASSERT_EQ(front_id(), "1002");
    // The clock ends the second by its margin, before the portal has counted it full.
    engine->set_clock_minutes(50);
    now += minutes(40);
    engine->tick();
    now += minutes(1);
    engine->stop();

    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].course_id, "1001");
    EXPECT_EQ(rows[0].title, gbk_to_utf8("习近平新时代中国特色社会主义思想概论"));
    EXPECT_EQ(rows[0].kind, "required");
    EXPECT_EQ(rows[0].account, "student01");
    EXPECT_EQ(rows[0].portal_minutes_start, 21);
    EXPECT_EQ(rows[0].portal_minutes_end, 30);
    EXPECT_EQ(rows[0].ended_how, "portal_count");
    EXPECT_EQ(rows[0].hours_before, 13.5);
    EXPECT_EQ(rows[0].hours_after, 14.5) << "the credit record after the course";
    EXPECT_EQ(rows[0].portal_day, today());
    EXPECT_EQ(rows[1].course_id, "1002");
    EXPECT_EQ(rows[1].ended_how, "clock_margin");
    EXPECT_FLOAT_EQ(rows[1].clock_minutes, 50.75f);
    EXPECT_EQ(rows[2].ended_how, "run_ended") << "the course playing at the end";
    const auto day = record->day("student01", today());
    ASSERT_TRUE(day);
    EXPECT_EQ(day->courses_finished, 2);
    EXPECT_EQ(day->studied_seconds, (18 + 40 + 1) * 60);
    EXPECT_EQ(day->hours_first, 13.5);
    EXPECT_TRUE(day->todays_hours.has_value());
    ASSERT_TRUE(engine->state().ledger_today);
    EXPECT_EQ(engine->state().ledger_today->courses_finished, 2);
}

// The supervisor's copies write into one record at once: nothing is lost.
TEST(LedgerFile, TwoCopiesWriteAtOnce) {
    TempDir dir;
    const auto file = dir.path / StudyLedger::file_name();
    auto copy = [&](const std::string& account) {
        StudyLedger ledger(file, hours(8));
        const auto at = system_clock::now();
        for (int i = 0; i < 150; ++i) {
            ledger.session_started(account, std::to_string(i), "课程", "required", at, 0, 10.0);
            ledger.session_ended(SessionEnd::portal_count, at + seconds(30), 30, 30.75, 11.0);
            ledger.credits_read(account, at, i);
        }
    };
    std::thread a(copy, "a");
    std::thread b(copy, "b");
    a.join();
    b.join();
    StudyLedger ledger(file, hours(8));
    EXPECT_EQ(ledger.sessions("a", "0000").size(), 150u);
    EXPECT_EQ(ledger.sessions("b", "0000").size(), 150u);
    const auto day = ledger.day("a", ledger.portal_day(system_clock::now()));
    ASSERT_TRUE(day);
    EXPECT_EQ(day->courses_finished, 150);
    EXPECT_EQ(day->studied_seconds, 150 * 30);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A run killed mid-course leaves its row open; the account's next run closes it where it
// began, so no day counts time nobody knows of.
TEST(LedgerFile, ACourseAKilledRunLeftOpenIsClosedByTheNextRun) {
    TempDir dir;
    const auto file = dir.path / StudyLedger::file_name();
    const auto at = system_clock::now();
    {
        StudyLedger killed(file, hours(8));
        killed.session_started("a", "1", "课程", "required", at, 0, 10.0);
    }  // no end: the process was killed
    StudyLedger next(file, hours(8));
    next.session_started("a", "2", "课程二", "required", at + hours(1), 0, 10.0);
    const auto rows = next.sessions("a", "0000");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ended_how, "run_ended");
    EXPECT_EQ(rows[0].ended, rows[0].started);
    EXPECT_EQ(rows[1].ended_how, "") << "the new one plays";
}

// Overnight the portal drops a course finished yesterday: the first login of the new day
// finds it, marks it, says so, and studies the course again once it is listed again.
TEST_F(Ledger, TheNextDaysAuditFindsACreditTakenBack) {
    // Kept; taken back; taken back while another row's title cannot be read (which might be
    // the course: nothing is judged, and the day stays for a later login).
    enum class Case { kept, taken_back, untitled_row };
    for (const Case c : {Case::kept, Case::taken_back, Case::untitled_row}) {
        SCOPED_TRACE(static_cast<int>(c));
        const bool taken_back = c == Case::taken_back;
        scenario = default_scenario();
        scenario.minutes_per_read = 9;
        // An earlier course the portal keeps: an empty list would settle nothing.
        scenario.completed = {{"2026-01-05", "入学教育", "1"}};
        now = system_clock::now();
        make_engine();
        log_in();
        engine->tick();  // 1001 finished today: 12 + 9 + 9
        ASSERT_EQ(sessions().front().ended_how, "portal_count");
        engine->stop();
        auto state = sim_->state();

        now += hours(24);
        if (c != Case::kept) {
            state.courses[0].minutes_done = 10;
            std::erase_if(state.completed,
                          [&](const auto& done) { return done.title == state.courses[0].title; });
            if (c == Case::untitled_row) {
                state.completed.push_back({"2026-01-06", "", "1"});
            }
            sim_->set_state(state);
        }
        view = RecordingView{};
        build_engine();
        log_in();
        const auto first = sessions().front();
        EXPECT_EQ(first.revoked, taken_back);
        EXPECT_EQ(view.told_of(StudyEvent::credit_revoked), taken_back ? 1u : 0u);
        ASSERT_TRUE(engine->state().ledger_today);
        EXPECT_EQ(engine->state().ledger_today->revoked, taken_back ? 1 : 0) << "found today";
        if (taken_back) {
            EXPECT_EQ(front_id(), "1001") << "studied again";
            EXPECT_EQ(record->day("student01", record->portal_day(now - hours(24)))->revoked, 1);
            EXPECT_NE(view.told.back().second.find("学时被撤销"), std::string::npos);
        }
        // Audited once: a later login of the same day reads nothing again for it.
        const size_t reads = count("/student/course!complete.action");
        engine->stop();
        build_engine();
        log_in();
        EXPECT_EQ(count("/student/course!complete.action"),
                  reads + (c == Case::untitled_row ? 2 : 1))
            << "only today's hours once audited";
        TearDown();
        record = std::make_unique<StudyLedger>(
            dir.path / ("audit" + std::to_string(static_cast<int>(c))), hours(8));
        ledger = record.get();
    }
}

}  // namespace
}  // namespace velmora::test

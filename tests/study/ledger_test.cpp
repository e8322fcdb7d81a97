// The study record: what a run writes, copies writing at once, and the next day's audit of a
// credit the portal took back overnight.

#include <sqlite3.h>

#include <functional>
#include <thread>

#include "engine_fixture.h"
#include "ledger/history_text.h"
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
    make_engine("45000");
    log_in();
    ASSERT_EQ(front_id(), "1001");
    now += seconds(45);
    engine->tick();
    ASSERT_EQ(front_id(), "1002");
    // The clock ends the second by its margin, before the portal has counted it full.
    engine->set_clock_minutes(50);
    now += seconds(45);
    engine->tick();
    now += seconds(30);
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
    EXPECT_TRUE(rows[0].credited());
    EXPECT_EQ(rows[1].course_id, "1002");
    EXPECT_EQ(rows[1].ended_how, "clock_margin");
    EXPECT_FLOAT_EQ(rows[1].clock_minutes, 50.75f);
    EXPECT_FALSE(rows[1].credited()) << "the clock alone, and the credits did not rise";
    EXPECT_EQ(rows[2].ended_how, "run_ended") << "the course playing at the end";
    const auto day = record->day("student01", today());
    ASSERT_TRUE(day);
    EXPECT_EQ(day->courses_finished, 2);
    EXPECT_EQ(day->studied_seconds, 45 + 45 + 30);
    EXPECT_EQ(day->hours_first, 13.5);
    EXPECT_TRUE(day->todays_hours.has_value());
    ASSERT_TRUE(engine->state().ledger_today);
    EXPECT_EQ(engine->state().ledger_today->courses_finished, 2);
}

// Studied time is the time the course played: a night with the lid closed, or a clock set
// forward or back, adds nothing. Linux's steady clock stops while the machine sleeps; where
// it does not, the ticks that came bound it.
TEST_F(Ledger, ASuspendOrAClockStepIsNoStudy) {
    struct Case {
        const char* what;
        system_clock::duration wall, steady;  // how far each moved while nothing ticked
    };
    const Case cases[] = {{"a suspend, the steady clock stopped", hours(11), {}},
                          {"a suspend, the steady clock ran on", hours(11), hours(11)},
                          {"the clock set forward", hours(2), {}},
                          {"the clock set back", -hours(2), {}}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scenario = default_scenario();
        scenario.minutes_per_read = 0;
        now = system_clock::now();
        wall_jumps = {};
        record = std::make_unique<StudyLedger>(dir.path / ("jump" + std::to_string(n++)), hours(8));
        ledger = record.get();
        make_engine("45000");
        log_in();
        now += seconds(45);
        engine->tick();
        now += c.wall;
        wall_jumps += c.wall - c.steady;
        engine->tick();  // the first tick after it
        now += seconds(45);
        engine->tick();
        engine->stop();
        long long studied = 0;
        for (const auto& d : record->days("student01", "0000")) {
            studied += d.studied_seconds;
        }
        // Three ticks of 45 s, and at most one period's more: never the hours in between.
        EXPECT_LE(studied, 4 * 45);
        EXPECT_GE(studied, 90);
        TearDown();
    }
}

// An ID-number account is one account however its check letter was typed in each run.
TEST(LedgerFile, AnAccountIsFoundHoweverItsCheckLetterWasTyped) {
    TempDir dir;
    StudyLedger ledger(dir.path / StudyLedger::file_name(), hours(8));
    const auto at = system_clock::now();
    for (const char* account : {"11010519491231002x", "11010519491231002X", "student01"}) {
        ledger.session_started(account, "1", "课程", "required", at, 0, 10.0);
        ledger.session_ended(SessionEnd::portal_count, at, 30, 30, 11.0, seconds(30));
    }
    for (const char* asked : {"11010519491231002x", " 11010519491231002X"}) {
        EXPECT_EQ(ledger.sessions(asked, "0000").size(), 2u) << asked;
        EXPECT_EQ(ledger.days(asked, "0000").size(), 2u) << asked;
    }
    EXPECT_EQ(ledger.sessions("Student01", "0000").size(), 0u) << "other letters keep their case";
    EXPECT_EQ(ledger.sessions("", "0000").size(), 3u);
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
            ledger.session_ended(SessionEnd::portal_count, at + seconds(30), 30, 30.75, 11.0,
                                 seconds(30));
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

// The next day's audit: the first login of a new day reads the portal's completed courses
// (every page it takes), and judges each course finished the day before that it does not list.
class Audit : public Ledger {
protected:
    static constexpr const char* first_title = "习近平新时代中国特色社会主义思想概论";

    // Day one: 1001 is finished by the portal's count, or by the study clock alone while the
    // portal counts nothing; then the run ends.
    void study_day_one(bool by_the_clock, const std::function<void(sim::Scenario&)>& before = {}) {
        scenario = default_scenario();
        if (before) {
            before(scenario);
        }
        scenario.minutes_per_read = by_the_clock ? 0 : 9;
        // An earlier course the portal keeps: an empty list would settle nothing.
        scenario.completed = {{"2026-01-05", "入学教育", "1"}};
        now = system_clock::now();
        make_engine();
        log_in();
        if (by_the_clock) {
            engine->set_clock_minutes(40);
        }
        engine->tick();
        ASSERT_EQ(sessions().front().ended_how, by_the_clock ? "clock_margin" : "portal_count");
        engine->stop();
    }
    // The portal overnight: 1001 unfinished again, not among the completed courses, and its
    // hours gone from the credit record.
    void take_back(sim::Scenario& state) {
        state.courses[0].minutes_done = 10;
        state.required_hours_done -= state.courses[0].hours;
        std::erase_if(state.completed, [&](const auto& done) { return done.title == first_title; });
    }
    void next_day_login() {
        now += hours(24);
        view = RecordingView{};
        build_engine();
        log_in();
    }
    size_t completed_reads() const { return count("/student/course!complete.action"); }
    void new_record(const std::string& name) {
        TearDown();
        record = std::make_unique<StudyLedger>(dir.path / name, hours(8));
        ledger = record.get();
    }
};

TEST_F(Audit, JudgesOnlyWhatThePortalHadCredited) {
    enum class Verdict { kept, revoked, not_counted, unsettled };
    struct Case {
        const char* what;
        bool by_the_clock;
        std::function<void(sim::Scenario&)> overnight;
        Verdict verdict;
    };
    const std::string title = first_title;
    const Case cases[] = {
        {"kept", false, [](sim::Scenario&) {}, Verdict::kept},
        {"taken back", false, [&](sim::Scenario& s) { take_back(s); }, Verdict::revoked},
        // The portal never counted it: not a revocation, and not pushed as one.
        {"ended by the clock alone, never listed", true, [](sim::Scenario&) {},
         Verdict::not_counted},
        // Pages that contradict the credit record settle nothing: the list answers empty (a
        // notice), or lacks the course while the hours did not fall.
        {"the completed list empty, the hours kept", false,
         [](sim::Scenario& s) { s.completed.clear(); }, Verdict::unsettled},
        {"missing from the list, the hours kept", false,
         [&](sim::Scenario& s) {
             std::erase_if(s.completed, [&](const auto& done) { return done.title == title; });
         },
         Verdict::unsettled},
        // A row without a title may be the course, but only for its own day.
        {"an untitled row of that day", false,
         [&](sim::Scenario& s) {
             take_back(s);
             s.completed.push_back({sim::today_date(), "", "1"});
         },
         Verdict::unsettled},
        {"an untitled row of another day", false,
         [&](sim::Scenario& s) {
             take_back(s);
             s.completed.push_back({"2026-01-06", "", "1"});
         },
         Verdict::revoked},
        // More than a page of completed courses: the course is on the second.
        {"listed on the second page", false,
         [&](sim::Scenario& s) {
             std::vector<sim::SimCompleted> earlier;
             for (int i = 0; i < 130; ++i) {
                 earlier.push_back({"2026-02-01", "课程" + std::to_string(i), "1"});
             }
             s.completed.insert(s.completed.begin(), earlier.begin(), earlier.end());
         },
         Verdict::kept},
        {"on no page of several", false,
         [&](sim::Scenario& s) {
             take_back(s);
             for (int i = 0; i < 130; ++i) {
                 s.completed.push_back({"2026-02-01", "课程" + std::to_string(i), "1"});
             }
         },
         Verdict::revoked},
        // A portal that serves ten rows a page, whatever the read asks for: a short page is
        // no end of the list.
        {"ten rows a page, listed on the second", false,
         [&](sim::Scenario& s) {
             s.completed_page_cap = 10;
             std::vector<sim::SimCompleted> earlier;
             for (int i = 0; i < 14; ++i) {
                 earlier.push_back({"2026-02-01", "课程" + std::to_string(i), "1"});
             }
             s.completed.insert(s.completed.begin(), earlier.begin(), earlier.end());
         },
         Verdict::kept},
        {"ten rows a page, on none of two full pages", false,
         [&](sim::Scenario& s) {
             s.completed_page_cap = 10;
             take_back(s);
             for (int i = 0; i < 19; ++i) {
                 s.completed.push_back({"2026-02-01", "课程" + std::to_string(i), "1"});
             }
         },
         Verdict::revoked},
        {"ten rows a page, an empty page past the last", false,
         [&](sim::Scenario& s) {
             s.completed_page_cap = 10;
             s.completed_empty_past_end = true;
             take_back(s);
             for (int i = 0; i < 14; ++i) {
                 s.completed.push_back({"2026-02-01", "课程" + std::to_string(i), "1"});
             }
         },
         Verdict::revoked},
        // A full first page shown again for the second may be a portal that ignores the page
        // asked for: the rest of the list is unknown.
        {"a full first page shown again", false,
         [&](sim::Scenario& s) {
             take_back(s);
             for (int i = 0; i < 99; ++i) {
                 s.completed.push_back({"2026-02-01", "课程" + std::to_string(i), "1"});
             }
         },
         Verdict::unsettled},
        // The list spaces and shortens the title its own way, without a title attribute.
        {"a title spaced and shortened", false,
         [&](sim::Scenario& s) {
             for (auto& c : s.completed) {
                 if (c.title == title) {
                     c.title = "习近平新时代 中国特色\t社会主义\r\n&nbsp;思想...";
                     c.title_attribute = false;
                 }
             }
         },
         Verdict::kept},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        study_day_one(c.by_the_clock);
        auto state = sim_->state();
        c.overnight(state);
        sim_->set_state(state);
        next_day_login();
        const auto first = sessions().front();
        EXPECT_EQ(first.revoked, c.verdict == Verdict::revoked);
        EXPECT_EQ(first.not_counted, c.verdict == Verdict::not_counted);
        EXPECT_EQ(view.told_of(StudyEvent::credit_revoked), c.verdict == Verdict::revoked ? 1u : 0u);
        EXPECT_EQ(view.told_of(StudyEvent::credit_not_counted),
                  c.verdict == Verdict::not_counted ? 1u : 0u);
        ASSERT_TRUE(engine->state().ledger_today);
        EXPECT_EQ(engine->state().ledger_today->revoked, c.verdict == Verdict::revoked ? 1 : 0);
        const auto yesterday = record->day("student01", record->portal_day(now - hours(24)));
        ASSERT_TRUE(yesterday);
        EXPECT_EQ(yesterday->revoked, c.verdict == Verdict::revoked ? 1 : 0);
        if (c.verdict == Verdict::revoked) {
            EXPECT_EQ(front_id(), "1001") << "studied again";
            EXPECT_NE(view.told.back().second.find("学时被撤销"), std::string::npos);
        }
        if (c.verdict == Verdict::not_counted) {
            EXPECT_NE(view.told.back().second.find("学时未计入"), std::string::npos);
        }
        // --history says what happened, and nothing that did not.
        const std::string history = history_text(record->days("", "0000"),
                                                 record->sessions("", "0000"),
                                                 HistoryFormat::table, hours(8));
        EXPECT_EQ(history.find(gbk_to_utf8("学时被撤销")) != std::string::npos,
                  c.verdict == Verdict::revoked)
            << history;
        EXPECT_EQ(history.find(gbk_to_utf8("学时未计入")) != std::string::npos,
                  c.verdict == Verdict::not_counted)
            << history;
        // Audited once: a later login of the same day reads only today's hours, unless the
        // day could not be settled.
        const size_t reads = completed_reads();
        engine->stop();
        build_engine();
        log_in();
        EXPECT_GT(completed_reads(), reads);
        if (c.verdict == Verdict::unsettled) {
            EXPECT_GT(completed_reads(), reads + 1) << "audited again";
        } else {
            EXPECT_EQ(completed_reads(), reads + 1) << "only today's hours once audited";
        }
        EXPECT_EQ(view.told_of(StudyEvent::credit_revoked), c.verdict == Verdict::revoked ? 1u : 0u)
            << "never told twice";
        new_record("audit" + std::to_string(n++));
    }
}

// The portal's count reached the length, but a quiz after the video keeps the course from
// its credit: not credit, so never a revocation; at most not counted.
TEST_F(Audit, ACountReachingTheLengthIsNotCredit) {
    study_day_one(false, [](sim::Scenario& s) { s.courses[0].needs_quiz = true; });
    EXPECT_FALSE(sessions().front().credited());
    next_day_login();
    EXPECT_FALSE(sessions().front().revoked);
    EXPECT_TRUE(sessions().front().not_counted);
    EXPECT_EQ(view.told_of(StudyEvent::credit_revoked), 0u);
    EXPECT_EQ(view.told_of(StudyEvent::credit_not_counted), 1u);
}

// A course the portal counts in full yet keeps listing on a second portal day is left for
// good with one notice: the portal wants something done on its site (here a quiz).
TEST_F(Audit, ACourseListedAfterItsCountOnTwoDaysIsLeftForGood) {
    study_day_one(false, [](sim::Scenario& s) { s.courses[0].needs_quiz = true; });
    next_day_login();  // a new portal day: played again, counted full at once
    engine->tick();
    EXPECT_NE(front_id(), "1001");
    EXPECT_EQ(sessions()[2].course_id, "1001");
    EXPECT_EQ(sessions()[2].portal_day, today());
    const auto notices = view.told_of(StudyEvent::credit_not_counted);
    EXPECT_EQ(notices, 2u) << "yesterday's session not counted, and the course left for good";
    ASSERT_FALSE(view.told.empty());
    EXPECT_EQ(view.told.back().first, StudyEvent::credit_not_counted);
    EXPECT_NE(view.told.back().second.find("测验"), std::string::npos)
        << gbk_to_utf8(view.told.back().second);
    engine->stop();
    next_day_login();
    engine->tick();
    size_t day_three = 0;
    for (const auto& session : sessions()) {
        day_three += session.course_id == "1001" && session.portal_day == today();
    }
    EXPECT_EQ(day_three, 0u) << "not played on a third day";
    EXPECT_NE(front_id(), "1001");
}

// The study clock's margin and the portal's full count on one tick: the record says the
// portal counted it, so a course it still lists is judged by that day too.
TEST_F(Audit, TheClockAndThePortalAtOnceIsThePortalsCount) {
    scenario = default_scenario();
    scenario.minutes_per_read = 9;  // 21 at the start, the whole 30 at the first tick
    now = system_clock::now();
    make_engine();
    log_in();
    engine->set_clock_minutes(40);
    engine->tick();
    EXPECT_EQ(sessions().front().ended_how, "portal_count");
}

// A run started again on the same portal day (a restart, a copy started again) counts that
// day once: the course is left for the day, not for good. Early in a month and a year, where
// a day's text could be written two ways.
TEST_F(Audit, ASecondRunOnTheSameDayIsOneDay) {
    scenario = default_scenario();
    scenario.courses[0].needs_quiz = true;
    scenario.minutes_per_read = 9;
    now = sys_days(year(2026) / 3 / 5) + hours(2);  // 10:00 on the portal's clock
    make_engine();
    log_in();
    engine->tick();
    engine->stop();
    view = RecordingView{};
    now += hours(1);
    build_engine();
    log_in();
    engine->tick();
    EXPECT_EQ(view.told_of(StudyEvent::credit_not_counted), 0u) << "one portal day, not two";
}

// A revocation is told only once it is stored: a record another program holds locked is said
// once, nothing is told, and the next audit that can write it tells it then, once.
TEST_F(Audit, ARevocationIsToldOnlyOnceItIsStored) {
    study_day_one(false);
    auto state = sim_->state();
    take_back(state);
    sim_->set_state(state);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path / StudyLedger::file_name()).string().c_str(), &other),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    next_day_login();
    EXPECT_FALSE(sessions().front().revoked);
    EXPECT_EQ(view.told_of(StudyEvent::credit_revoked), 0u) << "not stored, not told";
    EXPECT_EQ(engine->state().notice.kind, NoticeKind::record_unwritable);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    engine->stop();
    build_engine();
    log_in();
    EXPECT_TRUE(sessions().front().revoked);
    EXPECT_EQ(view.told_of(StudyEvent::credit_revoked), 1u);
}

// A completed list that could not be read is tried again after its wait, not at once by the
// next login (the end of a rest, the login button): no pages re-read in a burst.
TEST_F(Audit, AFailedReadIsWaitedOutEvenByALogin) {
    study_day_one(false);
    auto state = sim_->state();
    take_back(state);
    sim_->set_state(state);
    sim_->fail_next("/student/course!complete.action", 1);
    next_day_login();
    const size_t reads = completed_reads();
    EXPECT_GE(reads, 1u);
    EXPECT_FALSE(sessions().front().revoked) << "a failed read settles nothing";
    log_in();
    EXPECT_EQ(completed_reads(), reads + 1) << "only today's hours: the audit waits its 30 minutes";
    now += minutes(31);
    log_in();
    EXPECT_TRUE(sessions().front().revoked);
    EXPECT_EQ(view.told_of(StudyEvent::credit_revoked), 1u);
}

// A desktop left running (or --stop none) audits at the portal's day change too.
TEST_F(Audit, ARunGoingOnAcrossMidnightAuditsTheDayThatEnded) {
    scenario.minutes_per_read = 9;
    scenario.completed = {{"2026-01-05", "入学教育", "1"}};
    scenario.courses[1].length_minutes = 600;  // plays on across the night
    make_engine();
    log_in();
    engine->tick();  // 1001 finished, 1002 plays
    ASSERT_EQ(front_id(), "1002");
    auto state = sim_->state();
    take_back(state);
    sim_->set_state(state);
    now += hours(24);
    engine->finish_course(CourseEnd::played);  // the next pass comes on the new portal day
    EXPECT_TRUE(sessions().front().revoked);
    EXPECT_EQ(view.told_of(StudyEvent::credit_revoked), 1u);
}

}  // namespace
}  // namespace velmora::test

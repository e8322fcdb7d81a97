// Studying only in the chosen hours of the portal's day, and going on the next day: the
// windows' arithmetic, and the engine resting (logged out, sending nothing) and coming back.

#include <set>

#include "engine_fixture.h"
#include "study/hours_of_day.h"

namespace velmora::test {
namespace {

using namespace std::chrono;
using Time = system_clock::time_point;

// A moment on the portal's clock (UTC+8).
Time portal_time(int y, unsigned m, unsigned d, int hour, int minute = 0, int second = 0) {
    return sys_days(year_month_day(year(y), month(m), day(d))) + hours(hour) + minutes(minute) +
           seconds(second) - hours(8);
}

constexpr minutes china{8 * 60};

TEST(HoursOfDay, ReadsWindowsAndRefusesSlips) {
    for (const auto& [text, read] : {std::pair<const char*, const char*>{"", ""},
                                     {"08:00-22:00", "08:00-22:00"},
                                     {" 8:30 - 11:30 ,14:00-17:30", "08:30-11:30,14:00-17:30"},
                                     {"22:00-02:00", "22:00-02:00"},
                                     {"08:00:30-08:00:45", "08:00:30-08:00:45"},
                                     {"20:00-24:00", "20:00-24:00"},
                                     {"00:00-24:00", ""},  // any hour
                                     {"08:00-08:00", nullptr},
                                     {"08:00", nullptr},
                                     {"25:00-26:00", nullptr},
                                     {"08:60-09:00", nullptr},
                                     {"8-9", nullptr},
                                     {"08:00-22:00,", nullptr},
                                     {"08:00-9:5", nullptr}}) {
        const auto windows = HoursOfDay::parse(text);
        EXPECT_EQ(windows.has_value(), read != nullptr) << text;
        if (windows && read) {
            EXPECT_EQ(windows->text(), read) << text;
        }
    }
}

// Open or not, when the next window opens and when the open one closes, on the portal's clock.
TEST(HoursOfDay, OpensAndClosesOnThePortalsClock) {
    struct Case {
        const char* windows;
        Time at;
        bool open;
        Time next_opening;            // when closed
        std::optional<Time> closing;  // when open
    };
    const Case cases[] = {
        {"08:00-22:00", portal_time(2026, 3, 10, 7, 59, 59), false, portal_time(2026, 3, 10, 8), {}},
        {"08:00-22:00", portal_time(2026, 3, 10, 8), true, {}, portal_time(2026, 3, 10, 22)},
        {"08:00-22:00", portal_time(2026, 3, 10, 22), false, portal_time(2026, 3, 11, 8), {}},
        // Several windows a day: the gap between them, and the last one's end.
        {"08:30-11:30,14:00-17:30", portal_time(2026, 3, 10, 12), false,
         portal_time(2026, 3, 10, 14), {}},
        {"08:30-11:30,14:00-17:30", portal_time(2026, 3, 10, 15), true, {},
         portal_time(2026, 3, 10, 17, 30)},
        // Across midnight in the portal's zone (16:00 UTC is its midnight).
        {"22:00-02:00", portal_time(2026, 3, 10, 23), true, {}, portal_time(2026, 3, 11, 2)},
        {"22:00-02:00", portal_time(2026, 3, 11, 1), true, {}, portal_time(2026, 3, 11, 2)},
        {"22:00-02:00", portal_time(2026, 3, 11, 2), false, portal_time(2026, 3, 11, 22), {}},
        // Windows that meet are one: studying does not stop at 12:00.
        {"08:00-12:00,12:00-18:00", portal_time(2026, 3, 10, 9), true, {},
         portal_time(2026, 3, 10, 18)},
        {"20:00-24:00,00:00-06:00", portal_time(2026, 3, 10, 21), true, {},
         portal_time(2026, 3, 11, 6)},
    };
    for (const Case& c : cases) {
        const auto windows = *HoursOfDay::parse(c.windows);
        SCOPED_TRACE(std::string(c.windows) + " at " + portal_clock_text(c.at, c.at, china));
        EXPECT_EQ(windows.open_at(c.at, china), c.open);
        EXPECT_EQ(windows.next_opening(c.at, china), c.open ? c.at : c.next_opening);
        EXPECT_EQ(windows.closing(c.at, china), c.closing);
    }
    // Any hour is always open and never closes; another zone moves the windows with it.
    EXPECT_TRUE(HoursOfDay().open_at(portal_time(2026, 3, 10, 3), china));
    EXPECT_EQ(HoursOfDay().closing(portal_time(2026, 3, 10, 3), china), std::nullopt);
    const auto day = *HoursOfDay::parse("08:00-22:00");
    EXPECT_FALSE(day.open_at(portal_time(2026, 3, 10, 9), minutes(0)));  // 01:00 in UTC
    EXPECT_EQ(next_portal_midnight(portal_time(2026, 3, 10, 23, 59), china),
              portal_time(2026, 3, 11, 0));
    EXPECT_EQ(portal_clock_text(portal_time(2026, 3, 11, 8), portal_time(2026, 3, 10, 22), china),
              "明天08:00");
    EXPECT_EQ(portal_clock_text(portal_time(2026, 3, 10, 14, 0, 30), portal_time(2026, 3, 10, 12),
                                china),
              "14:00:30");
    EXPECT_EQ(portal_clock_text(portal_time(2026, 3, 12, 0, 10), portal_time(2026, 3, 10, 23), china),
              "3月12日00:10");
}

constexpr const char* login_post = "/student/j_security_check";
constexpr const char* study_start = "/portal/study!start.action";
constexpr const char* logout_page = "/portal/index!logout.action";

// Each copy's own moment: later at an opening, earlier at a closing, at most a quarter of a
// window, and a joint between two windows stays where it is.
TEST(HoursOfDay, NarrowedForACopyOfItsOwn) {
    struct Case {
        const char* windows;
        int later, earlier;  // minutes
        const char* narrowed;
    };
    const Case cases[] = {
        {"08:00-22:00", 10, 5, "08:10-21:55"},
        {"08:00-22:00", 0, 0, "08:00-22:00"},
        {"22:00-02:00", 7, 3, "22:07-01:57"},
        {"22:00-00:10", 0, 15, "22:00-23:55"},
        {"08:00-08:20", 10, 10, "08:05-08:15"},  // a quarter each at most
        {"20:00-24:00,00:00-02:00", 10, 5, "20:10-24:00,00:00-01:55"},
        {"", 10, 5, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HoursOfDay::parse(c.windows)->narrowed(minutes(c.later), minutes(c.earlier)).text(),
                  c.narrowed)
            << c.windows;
    }
}

// A rule of its own narrowing the study hours: the hours both allow, a window across midnight
// kept whole, and hours that never meet are no hour at all (never "any hour").
TEST(HoursOfDay, IntersectedWithARuleOfItsOwn) {
    struct Case {
        const char* hours;
        const char* rule;
        const char* both;  // nullptr: never
    };
    const Case cases[] = {
        {"", "20:00-24:00", "20:00-24:00"},
        {"08:00-22:00", "", "08:00-22:00"},
        {"08:00-22:00", "20:00-24:00", "20:00-22:00"},
        {"08:30-11:30,14:00-17:30", "10:00-15:00", "10:00-11:30,14:00-15:00"},
        {"22:00-02:00", "20:00-24:00", "22:00-24:00"},
        {"22:00-02:00", "23:00-01:00", "23:00-01:00"},
        {"20:00-24:00,00:00-06:00", "23:00-05:00", "23:00-05:00"},
        {"08:00-17:00", "20:00-24:00", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hours) + " and " + c.rule);
        const HoursOfDay both = HoursOfDay::parse(c.hours)->intersected(*HoursOfDay::parse(c.rule));
        if (c.both == nullptr) {
            EXPECT_TRUE(both.never());
            EXPECT_FALSE(both.any_hour());
            EXPECT_FALSE(both.open_at(portal_time(2026, 3, 10, 21), china));
            EXPECT_EQ(both.closing(portal_time(2026, 3, 10, 21), china), std::nullopt);
            EXPECT_GT(both.next_opening(portal_time(2026, 3, 10, 21), china),
                      portal_time(2027, 3, 1, 0)) << "no opening soon: nothing spins";
        } else {
            EXPECT_EQ(both.text(), c.both);
        }
    }
}

class StudyHoursRun : public EngineTest {
protected:
    void SetUp() override { scenario.minutes_per_read = 0; }
    void study_in(const char* windows) { settings.study_hours = *HoursOfDay::parse(windows); }
    // The rest timer went off at `at`.
    void timer_at(Time at) {
        now = at;
        engine->study_hours_timer();
    }
};

TEST_F(StudyHoursRun, AWindowThatClosesMidCourseRestsAndTheCourseGoesOnAtTheNextOpening) {
    study_in("08:00-22:00");
    now = portal_time(2026, 3, 10, 21, 59);
    make_engine();
    log_in();
    ASSERT_EQ(count(study_start), 1u);
    const std::string course = front_id();
    // The timer is set for the window's end, a minute on.
    ASSERT_FALSE(rest_timers.empty());
    EXPECT_EQ(rest_timers.back(), minutes(1));
    engine->tick();

    timer_at(portal_time(2026, 3, 10, 22));
    EXPECT_EQ(count(logout_page), 1u);
    EXPECT_TRUE(engine->resting());
    EXPECT_EQ(engine->clock_period(), 0) << "the course's clock stops";
    EXPECT_EQ(engine->state().phase, StudyPhase::resting);
    EXPECT_EQ(engine->state().rest->reason, RestReason::study_hours);
    EXPECT_EQ(engine->state().rest->until, portal_time(2026, 3, 11, 8));
    EXPECT_EQ(view.status[0], "休息中，明天08:00继续");
    EXPECT_EQ(view.told_of(StudyEvent::resting), 1u);
    EXPECT_EQ(front_id(), course) << "the queue is kept";

    // While resting nothing goes out: a stray tick, a retry, the timer's part-waits.
    const size_t before = requests().size();
    engine->tick();
    engine->retry();
    timer_at(portal_time(2026, 3, 11, 3));
    EXPECT_EQ(requests().size(), before);
    EXPECT_TRUE(engine->resting());
    EXPECT_GT(rest_timers.back(), milliseconds(0));

    timer_at(portal_time(2026, 3, 11, 8));
    EXPECT_FALSE(engine->resting());
    EXPECT_EQ(count(login_post), 2u);
    EXPECT_EQ(count(study_start), 2u);
    EXPECT_EQ(front_id(), course) << "the same course goes on";
    EXPECT_EQ(engine->state().phase, StudyPhase::studying);
}

// A run with nothing to play still logs out when its hours close.
TEST_F(StudyHoursRun, NothingLeftStillRestsAtTheClose) {
    study_in("08:00-22:00");
    scenario.courses.clear();
    scenario.elective_catalog.clear();
    scenario.required_hours_done = 50;  // the plan is met
    now = portal_time(2026, 3, 10, 21, 30);
    make_engine();
    log_in();
    retry_when_due();  // the empty lists are read again minutes later before they are believed
    retry_when_due();
    EXPECT_EQ(engine->state().phase, StudyPhase::nothing_left);
    ASSERT_FALSE(rest_timers.empty());
    EXPECT_EQ(rest_timers.back(), minutes(5));  // the close is half an hour away
    timer_at(portal_time(2026, 3, 10, 22));
    EXPECT_TRUE(engine->resting());
    EXPECT_EQ(count(logout_page), 1u);
}

TEST_F(StudyHoursRun, ALoginOutsideTheHoursSendsNothingUntilTheyOpen) {
    study_in("08:30-11:30,14:00-17:30");
    now = portal_time(2026, 3, 10, 12);
    make_engine();
    log_in();
    EXPECT_TRUE(requests().empty()) << "not even the login goes out at 12:00";
    EXPECT_EQ(engine->state().rest->until_text, "14:00");
    EXPECT_EQ(rest_timers.back(), minutes(5)) << "a long rest looks at the clock again";
    timer_at(portal_time(2026, 3, 10, 14));
    EXPECT_EQ(count(login_post), 1u);
    EXPECT_EQ(count(study_start), 1u);
    // The afternoon window closes at 17:30: the rest lasts till tomorrow's morning window.
    timer_at(portal_time(2026, 3, 10, 17, 30));
    EXPECT_EQ(engine->state().rest->until, portal_time(2026, 3, 11, 8, 30));
    EXPECT_EQ(count(logout_page), 1u);
}

// Five hours done today with daily-wait: logged out till the portal's next day, a little after
// midnight (within the study hours when they are set), then on as on any day.
TEST_F(StudyHoursRun, FiveHoursWithDailyWaitRestTillTheNextDayAndGoOn) {
    for (const char* windows : {"", "08:00-22:00"}) {
        SCOPED_TRACE(windows);
        settings = {.daily_wait = true,
                    .stop_mode = StopMode::daily_hours,
                    .course_kind = CourseKind::required};
        study_in(windows);
        scenario.completed = {{"2026-03-10", "今天", "5"}};
        now = portal_time(2026, 3, 10, 15);
        rest_timers.clear();
        make_engine();
        log_in();
        EXPECT_EQ(count(study_start), 0u);
        EXPECT_TRUE(view.questions.empty()) << "nobody is there to answer";
        EXPECT_EQ(view.exit_code, -1);
        ASSERT_TRUE(engine->resting());
        EXPECT_EQ(engine->state().rest->reason, RestReason::daily_hours);
        EXPECT_EQ(count(logout_page), 1u);
        const Time until = engine->state().rest->until;
        // Within the first half hour of the day, or of its first study hour.
        const Time first = portal_time(2026, 3, 11, *windows == '\0' ? 0 : 8);
        EXPECT_GE(until, first);
        EXPECT_LE(until, first + minutes(30));
        EXPECT_NE(view.status[0].find("今日已够5学时，休息中，明天"), std::string::npos)
            << view.status[0];
        // Tomorrow the hours done today are none again: the study goes on.
        timer_at(until);
        EXPECT_EQ(count(login_post), 2u);
        EXPECT_EQ(count(study_start), 1u);
        EXPECT_FALSE(engine->resting());
        TearDown();
    }
}

// Copies do not all log in at the opening's second: each draws its own moment (seeded per
// process) up to ten minutes after it.
TEST_F(StudyHoursRun, EachCopyLogsInAtAMomentOfItsOwn) {
    study_in("08:00-22:00");
    study_hours_spread = {minutes(10), minutes(5)};
    std::set<Time> untils;
    for (unsigned seed : {1u, 2u, 3u}) {
        now = portal_time(2026, 3, 10, 7, 30);
        random_seed = seed;
        make_engine();
        log_in();
        ASSERT_TRUE(engine->resting());
        const Time until = engine->state().rest->until;
        EXPECT_GE(until, portal_time(2026, 3, 10, 8));
        EXPECT_LE(until, portal_time(2026, 3, 10, 8, 10));
        untils.insert(until);
        TearDown();
    }
    EXPECT_GT(untils.size(), 1u);
}

// A run remembers its account once: the login after a rest is the same account, not a new
// entry (with its password) in the saved accounts.
TEST_F(StudyHoursRun, TheLoginAfterARestRemembersNothingAgain) {
    study_in("08:00-22:00");
    now = portal_time(2026, 3, 10, 21, 30);
    make_engine();
    log_in();
    ASSERT_EQ(remembered.size(), 1u);
    timer_at(portal_time(2026, 3, 10, 22));
    ASSERT_TRUE(engine->resting());
    timer_at(portal_time(2026, 3, 11, 8));
    EXPECT_FALSE(engine->resting());
    EXPECT_EQ(count(study_start), 2u) << "studying again";
    EXPECT_EQ(remembered.size(), 1u);
}

}  // namespace
}  // namespace velmora::test

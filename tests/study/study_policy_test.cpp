// The study's rules by table: from the settings, the figures a pass read and the time, which
// stop rule fires and whether a course may play. No portal, no engine.

#include "study/study_policy.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono;
using Time = system_clock::time_point;

// A moment on the portal's clock (UTC+8).
Time portal_time(int hour, int minute = 0) {
    // Builds the time as if it were UTC, then takes off the zone's eight hours: 08:00 becomes
    // 00:00 UTC, and 07:59 falls on 9 March in UTC.
    return sys_days(year_month_day(year(2026), month(3), day(10))) + hours(hour) +
           minutes(minute) - hours(8);
}

// The stop mode matters as much as the flags: these daily rules are tried under daily_hours.
StudySettings daily(bool close, bool shut_down, bool wait) {
    return {.daily_close_program = close,
            .daily_shut_down = shut_down,
            .daily_wait = wait,
            .stop_mode = StopMode::daily_hours};
}

// A 0 switches that threshold off: total(0, 60) at 61 hours powers off and does not close.
StudySettings total(int close, int shut_down) {
    return {.close_at_total_hours = close,
            .shut_down_at_total_hours = shut_down,
            .stop_mode = StopMode::total_hours};
}

// Feeds stop_rules() one row at a time and compares the whole decision. The rule that fires, the
// target question and the reflections question are separate results, so a row can expect a
// question together with a rule.
TEST(StudyPolicy, WhichStopRuleFires) {
    struct Case {
        const char* what;
        StudySettings settings;
        // In order: the total now, today's hours, and the total at login. The first two may be
        // unread, and an unread figure fires no rule that depends on it.
        StopFigures figures;
        ContinueChoice choice;
        bool ask_target;
        std::optional<StopRule> rule;
        // Compared only when a rule is expected; in the other rows it is a filler.
        StopAction action;
        bool ask_reflections;
    };
    const auto none = std::optional<StopRule>();
    const auto close = StopAction::close_program;
    // Rows worth tracing: {52, 4, 47} has only 4 hours today, but 52 - 47 = 5 gained since the
    // login, so since_login fires. With all three daily flags set, resting wins over closing and
    // powering off. {85, 0, 84} against a close at 80 passes the target of 83 as well, so it asks
    // and also ends. {40, 9, 30} meets both daily figures, yet with default settings nothing
    // fires.
    const Case cases[] = {
        {"nothing reached", daily(true, false, false), {40, 4.9, 38}, ContinueChoice::none, false,
         none, close, false},
        {"five hours today close", daily(true, false, false), {40, 5, 38}, ContinueChoice::none,
         false, StopRule::daily_hours, close, false},
        {"five hours today power off", daily(false, true, false), {40, 5, 38},
         ContinueChoice::none, false, StopRule::daily_hours, StopAction::power_off, false},
        {"five hours today, rest till tomorrow first", daily(true, true, true), {40, 5, 38},
         ContinueChoice::none, false, StopRule::daily_hours, StopAction::rest_till_tomorrow, false},
        {"five hours today, no action: the reflections question", daily(false, false, false),
         {40, 5, 38}, ContinueChoice::none, false, none, close, true},
        {"today's hours unread: the daily rule waits", daily(true, false, false),
         {40, std::nullopt, 38}, ContinueChoice::none, false, none, close, false},
        {"five gained since the login close at once", daily(true, false, false), {52, 4, 47},
         ContinueChoice::none, false, StopRule::since_login, close, false},
        {"the total below its close", total(60, 0), {59.5, 5, 50}, ContinueChoice::none, false,
         none, close, false},
        {"the total reaches its close", total(60, 0), {60, 0, 59}, ContinueChoice::none, false,
         StopRule::total_hours, close, false},
        {"the total reaches its power-off", total(0, 60), {61, 0, 59}, ContinueChoice::none,
         false, StopRule::total_hours, StopAction::power_off, false},
        {"credits unread: the total rules wait", total(60, 0), {std::nullopt, 0, 59},
         ContinueChoice::none, false, none, close, false},
        {"the target of 83 asks", StudySettings{}, {83, 0, 80}, ContinueChoice::none, true, none,
         close, false},
        {"the target answered Yes asks no more", StudySettings{}, {90, 0, 80},
         ContinueChoice::past_target, false, none, close, false},
        {"the target asks, then the total rule ends", total(80, 0), {85, 0, 84},
         ContinueChoice::none, true, StopRule::total_hours, close, false},
        {"no rule chosen: only the target", StudySettings{}, {40, 9, 30}, ContinueChoice::none,
         false, none, close, false},
    };
    for (const Case& c : cases) {
        // The empty second argument is a default HoursOfDay, which means any hour, so the hours
        // play no part in these rows. The last argument is the portal's offset from UTC.
        const StudyPolicy policy(c.settings, {}, hours(8));
        const StopDecision d = policy.stop_rules(c.figures, c.choice);
        EXPECT_EQ(d.ask_total_target, c.ask_target) << c.what;
        EXPECT_EQ(d.rule, c.rule) << c.what;
        if (c.rule) {
            EXPECT_EQ(d.action, c.action) << c.what;
        }
        EXPECT_EQ(d.ask_reflections, c.ask_reflections) << c.what;
    }
}

// Each kind of course in the hours it may play: whether it may now, when its hours open next
// (closed) or close (open). A rule of a kind's own is a row here and a line in hours_for().
TEST(StudyPolicy, WhenACourseMayPlayAndTheRestEnds) {
    StudySettings settings;
    // parse() returns an optional, and dereferencing an empty one is undefined, so the text here
    // must be a valid window.
    settings.study_hours = *HoursOfDay::parse("08:00-22:00");
    // The same windows go in both within the settings and as the argument, so the rows hold
    // whichever of the two is read.
    const StudyPolicy policy(settings, settings.study_hours, hours(8));
    struct Case {
        CourseKind kind;
        Time at;
        bool may_play;
        Time next_opening;            // when it may not
        std::optional<Time> closing;  // when it may
    };
    const CourseKind required = CourseKind::required, elective = CourseKind::elective;
    // The opening minute belongs to the window and the closing one does not: 08:00 may play, 22:00
    // may not and waits for 08:00 the next day. Adding days(1) is adding 24 hours, which is right
    // because the zone's offset is fixed.
    const Case cases[] = {
        {required, portal_time(7, 59), false, portal_time(8), {}},
        {required, portal_time(8), true, {}, portal_time(22)},
        {required, portal_time(21, 59), true, {}, portal_time(22)},
        {required, portal_time(22), false, portal_time(8) + days(1), {}},
        {elective, portal_time(7, 59), false, portal_time(8), {}},
        {elective, portal_time(12), true, {}, portal_time(22)},
        {elective, portal_time(23), false, portal_time(8) + days(1), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind == required ? "required" : "elective") + " at " +
                     portal_clock_text(c.at, c.at, hours(8)));
        EXPECT_EQ(policy.may_play(c.kind, c.at), c.may_play);
        // While the hours are open the next opening is the moment asked about, not tomorrow's, so
        // an open row leaves its next_opening empty.
        EXPECT_EQ(policy.next_opening(c.kind, c.at), c.may_play ? c.at : c.next_opening);
        EXPECT_EQ(policy.closing(c.kind, c.at), c.closing);
    }
    // After five hours: the next day's opening, with the copy's spread.
    EXPECT_EQ(policy.tomorrow_start(required, portal_time(15), minutes(7)),
              portal_time(8, 7) + days(1));
}

}  // namespace
}  // namespace velmora

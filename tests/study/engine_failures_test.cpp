// What the engine does when the portal lets it down: a failed read is never taken for an
// answer, a lost session is logged in again, and an unreachable portal is tried again later.
// Also the stop rules' arithmetic and dates, and how a run ends.

#include <functional>

#include "engine_fixture.h"
#include "portal/completed_courses.h"

namespace velmora::test {
namespace {

using namespace std::chrono;
using Failure = sim::PortalSim::Failure;

constexpr const char* record_page = "/student/studying_record!myRecord.action";
constexpr const char* completed_page = "/student/course!complete.action";
constexpr const char* list_page = "/student/course!list.action";
constexpr const char* login_post = "/student/j_security_check";
constexpr const char* study_start = "/portal/study!start.action";
constexpr const char* play_page = "/student/course!playNew.action";
constexpr const char* logout_page = "/portal/index!logout.action";

class PortalBlips : public EngineTest {
protected:
    void SetUp() override { scenario.minutes_per_read = 0; }

    // Nothing was decided: no course, no switch, no end, and a retry is set.
    void expect_waiting_for_the_portal(const std::string& why) const {
        EXPECT_EQ(count(study_start), 0u) << why;
        EXPECT_EQ(nothing_to_play, 0) << why;
        EXPECT_EQ(view.exit_code, -1) << why;
        EXPECT_FALSE(engine->ended()) << why;
        EXPECT_FALSE(retry_timers.empty()) << why;
        EXPECT_FALSE(view.troubles.empty()) << why;
    }
};

struct ListBlip {
    const char* why;
    CourseKind course_kind;
    int good_first;  // list reads that answer before the failures
    int failures;
    Failure how;
};

class ListBlips : public PortalBlips, public ::testing::WithParamInterface<ListBlip> {};

TEST_P(ListBlips, NeitherSwitchToElectivesNorEndTheRun) {
    const ListBlip& b = GetParam();
    settings = StudySettings{.course_kind = b.course_kind};
    make_engine();
    sim_->fail_next(list_page, b.failures, b.how, b.good_first);
    log_in();
    expect_waiting_for_the_portal(b.why);
    EXPECT_EQ(engine->settings().course_kind, b.course_kind);
    EXPECT_EQ(retry_timers.front(), seconds(10));
    for (int i = 1; i < b.failures; ++i) {
        retry_when_due();
    }
    if (b.failures == 2) {
        EXPECT_EQ(retry_timers.back(), seconds(30));
    }
    retry_when_due();
    EXPECT_EQ(front_id(), b.course_kind == CourseKind::required ? "1001" : "2001");
    EXPECT_EQ(engine->settings().course_kind, b.course_kind);
    EXPECT_EQ(count(study_start), 1u);
}

// Required: the list, the "not studied" list, the list again; electives: the list.
INSTANTIATE_TEST_SUITE_P(
    FailedListReads, ListBlips,
    ::testing::Values(
        ListBlip{"the first required list read", CourseKind::required, 0, 1, Failure::server_error},
        ListBlip{"the required list after the top-up", CourseKind::required, 2, 1,
                 Failure::server_error},
        ListBlip{"an empty reply", CourseKind::required, 0, 1, Failure::empty_page},
        ListBlip{"a maintenance notice", CourseKind::required, 0, 1, Failure::maintenance},
        ListBlip{"two elective list reads", CourseKind::elective, 0, 2, Failure::server_error}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PortalBlips, AFailedNotStudiedListStartsNothingAndSwitchesNothing) {
    // Only unstarted required courses: the first list is empty, the "not studied" list
    // starts them. Without it the list fetched next is empty too.
    for (auto& c : scenario.courses) {
        c.started = c.kind != sim::SimKind::required;
    }
    make_engine();
    sim_->fail_next(list_page, 1, Failure::server_error, 1);
    log_in();
    expect_waiting_for_the_portal("the not-studied list failed");
    EXPECT_EQ(engine->settings().course_kind, CourseKind::required);
    retry_when_due();
    EXPECT_EQ(front_id(), "1001");
    EXPECT_EQ(engine->settings().course_kind, CourseKind::required);
}

TEST_F(PortalBlips, ACourseWhoseOpeningFailedIsNotStudiedForNothing) {
    make_engine();
    // A probe that got no answer would send a SCORM course to the ordinary player.
    sim_->fail_next("/student/course!ajaxVideoList.action", 1, Failure::server_error);
    log_in();
    EXPECT_EQ(engine->clock_period(), 0);
    EXPECT_FALSE(retry_timers.empty());
    retry_when_due();
    EXPECT_EQ(engine->clock_period(), 20);
    EXPECT_EQ(front_id(), "1001");
}

enum class LoginTrouble { error_reply, maintenance_notice, no_reply };

class UnansweredLogin : public PortalBlips, public ::testing::WithParamInterface<LoginTrouble> {};

TEST_P(UnansweredLogin, IsNotAWrongPassword) {
    make_engine();
    std::string caption;
    switch (GetParam()) {
        case LoginTrouble::error_reply:
            sim_->fail_next(login_post, 1);
            caption = "帐号登录：登录请求失败";
            break;
        case LoginTrouble::maintenance_notice:
            sim_->fail_next("/student/student!studentInfo.action", 1, Failure::maintenance);
            caption = "帐号登录：学员信息页面无法识别";
            break;
        case LoginTrouble::no_reply: {
            // Only a portal that sent no reply at all is one that cannot be reached.
            HttpOptions quick;
            quick.request_timeout = milliseconds(300);
            quick.resolve = {portal_host() + ":127.0.0.1", builtin_host() + ":127.0.0.1"};
            http_ = std::make_unique<HttpClient>(jar_, quick);
            portal_ = std::make_unique<PortalConnection>(
                *http_, PortalHosts{portal_host(), builtin_host()});
            build_engine();
            sim_->set_stall(seconds(5));
            caption = "帐号登录：无法连接门户网站";
            break;
        }
    }
    log_in();
    EXPECT_EQ(view.login_caption, caption);
    EXPECT_EQ(view.portal_login_windows, 0);
    sim_->set_stall(milliseconds(0));
    retry_when_due();
    EXPECT_EQ(view.login_caption, "student01登录成功");
}

INSTANTIATE_TEST_SUITE_P(Troubles, UnansweredLogin,
                         ::testing::Values(LoginTrouble::error_reply,
                                           LoginTrouble::maintenance_notice,
                                           LoginTrouble::no_reply));

TEST_F(PortalBlips, AnUnreadableCreditRecordHoldsOnlyItsRulesAndTheStudyGoesOn) {
    // 13.5 hours done: with 0 taken for the hours at login, the since-login rule would end
    // the program at the first pass.
    settings = StudySettings{.daily_close_program = true,
                             .stop_mode = StopMode::daily_hours,
                             .course_kind = CourseKind::required};
    make_engine();
    sim_->fail_next(record_page, 3, Failure::maintenance);  // at login, then the pass's two
    log_in();
    EXPECT_EQ(view.exit_code, -1);
    EXPECT_FALSE(engine->session().hours_at_login);
    EXPECT_EQ(front_id(), "1001");
    EXPECT_EQ(count(study_start), 1u) << "the study goes on";
    EXPECT_EQ(count(record_page), 1u) << "not asked again before its wait is over";
    ASSERT_FALSE(view.troubles.empty());
    EXPECT_EQ(view.troubles.back(), "学时记录页面无法识别，学习继续");
    // Its wait over, the next pass reads it (twice, both failing), the next after that has it.
    now += seconds(10);
    engine->finish_course(CourseEnd::no_length);
    EXPECT_EQ(count(record_page), 3u);
    EXPECT_FALSE(engine->session().hours_at_login);
    now += seconds(30);
    engine->finish_course(CourseEnd::no_length);
    EXPECT_EQ(view.exit_code, -1);
    EXPECT_EQ(engine->session().hours_at_login, 13.5);
    EXPECT_EQ(count(study_start), 3u);
}

TEST_F(PortalBlips, AnUnreadableTodaysHoursHoldsOnlyTheDailyRule) {
    scenario.completed = {{sim::today_date(), "今天", "5"}};
    settings = StudySettings{.daily_close_program = true,
                             .stop_mode = StopMode::daily_hours,
                             .course_kind = CourseKind::required};
    make_engine();
    sim_->fail_next(completed_page, 1);
    log_in();
    EXPECT_EQ(view.exit_code, -1);
    EXPECT_EQ(count(study_start), 1u);
    EXPECT_EQ(view.troubles.back(), "已完成课程读取失败，学习继续");
    now += seconds(10);
    engine->finish_course(CourseEnd::no_length);
    EXPECT_EQ(view.exit_code, 0);  // five hours today: the daily rule closes the program
    EXPECT_EQ(count(study_start), 1u);
}

TEST_F(PortalBlips, ASessionLostMidCourseIsLoggedInAgainAndTheReadRepeated) {
    scenario.minutes_per_read = 1;
    make_engine();
    log_in();
    const size_t logins = count(login_post);
    const size_t reads = count(play_page);
    sim_->drop_sessions();
    engine->tick();
    EXPECT_EQ(count(login_post), logins + 1);
    EXPECT_EQ(count(play_page), reads + 2);  // the login page, then the progress again
    EXPECT_EQ(engine->progress().minutes_done, "14");
    EXPECT_TRUE(retry_timers.empty());
}

TEST_F(PortalBlips, OnlyAnAnsweredZeroPercentSendsTheLoginAgain) {
    // The portal counting nothing for three clock minutes sends the login again; a progress
    // read that failed counted nothing either way and is no reason to (a portal that is
    // down was sent the login at every tick).
    for (const bool reads_fail : {false, true}) {
        SCOPED_TRACE(reads_fail ? "failed reads" : "answered 0%");
        scenario.courses[0].minutes_done = 0;
        make_engine();
        log_in();
        const size_t logins = count(login_post);
        if (reads_fail) {
            sim_->fail_next(play_page, 5);
        }
        for (int tick = 0; tick < 5; ++tick) {
            engine->tick();
        }
        EXPECT_EQ(count(login_post) > logins, !reads_fail);
    }
}

TEST_F(PortalBlips, ASessionLostBeforeAPassIsLoggedInAgainWithinThePass) {
    make_engine();
    sim_->fail_next(list_page, 1, Failure::login_page, 0);
    log_in();
    EXPECT_EQ(count(login_post), 2u);
    EXPECT_EQ(front_id(), "1001");
    EXPECT_TRUE(retry_timers.empty());
}

TEST_F(PortalBlips, APortalDownAtLoginIsNotAWrongPasswordAndIsTriedUntilItIsBack) {
    make_engine("5");  // a fast clock: the waits do not shrink to its period
    sim_->set_down(true);
    log_in();
    EXPECT_EQ(view.login_caption, "帐号登录：登录请求失败");  // a 503 is a reply
    EXPECT_EQ(view.portal_login_windows, 0);
    EXPECT_TRUE(remembered.empty());
    for (int i = 0; i < 4; ++i) {
        retry_when_due();
    }
    EXPECT_EQ(retry_timers, (std::vector<milliseconds>{seconds(10), seconds(30), seconds(60),
                                                       seconds(60), seconds(60)}));
    EXPECT_EQ(view.told_of(StudyEvent::portal_error), 1u);  // once, at the third failure
    EXPECT_EQ(view.told_of(StudyEvent::portal_unreachable), 0u);
    sim_->set_down(false);
    retry_when_due();
    EXPECT_EQ(view.login_caption, "student01登录成功");
    EXPECT_EQ(front_id(), "1001");
    // A later failure starts the waits again from the first.
    sim_->fail_next(list_page, 1);
    engine->finish_course(CourseEnd::no_length);
    engine->finish_course(CourseEnd::no_length);
    EXPECT_EQ(retry_timers.back(), seconds(10));
}

TEST_F(PortalBlips, AnUnreachablePortalIsGivenUpOnlyAfterTheSetTime) {
    give_up_after = minutes(30);
    make_engine();
    sim_->set_down(true);
    log_in();
    now += minutes(29);
    engine->retry();
    EXPECT_EQ(gave_up, 0);
    EXPECT_FALSE(engine->ended());
    now += minutes(1);
    engine->retry();
    EXPECT_EQ(gave_up, 1);
    EXPECT_EQ(gave_up_why, GiveUp::portal_unreachable);
    EXPECT_TRUE(engine->ended());
    EXPECT_EQ(retry_timers.back(), milliseconds(0));
    EXPECT_EQ(count(logout_page), 0u);  // nothing to log out of
}

TEST_F(PortalBlips, APassSlowerThanTheWaitStillTriesAgain) {
    // The list fails, then the pass's other reads and an open question outlast its wait: the
    // retry comes at once, never a timer of 0 (which stops it).
    scenario.required_hours_done = 80;  // past the 83-hour target: a question each pass
    make_engine();
    view.on_question = [this] { now += minutes(1); };
    sim_->fail_next(list_page, 1);
    log_in();
    ASSERT_FALSE(retry_timers.empty());
    EXPECT_GT(retry_timers.back(), milliseconds(0));
    engine->retry();
    EXPECT_EQ(front_id(), "1001");
}

TEST_F(PortalBlips, LoginsTheEngineSendsItselfKeepTheBackOff) {
    make_engine("5");
    log_in();
    const size_t logins = count(login_post);
    // The session is lost and the login form answers 500: one try, then the waits.
    sim_->drop_sessions();
    sim_->fail_next(login_post, 100);
    for (int i = 0; i < 10; ++i) {
        engine->tick();
    }
    EXPECT_EQ(count(login_post), logins + 1);
    now += seconds(10);
    engine->tick();
    EXPECT_EQ(count(login_post), logins + 2);
    EXPECT_FALSE(engine->awaiting_login()) << "an error is not a refusal";
}

TEST_F(PortalBlips, AMaintenanceReplyToTheLoginIsNoRefusal) {
    scenario.courses[0].minutes_done = 0;
    make_engine();
    log_in();
    engine->set_clock_minutes(5);  // 0%: the stalled-count rule sends the login again
    const size_t logins = count(login_post);
    sim_->fail_next(login_post, 4, Failure::maintenance);
    for (int i = 0; i < 4; ++i) {
        now += minutes(1);
        engine->tick();
    }
    EXPECT_EQ(count(login_post), logins + 4);
    sim_->drop_sessions();
    now += minutes(1);
    engine->tick();  // the login page: logged in again, not "refused three times"
    EXPECT_FALSE(engine->awaiting_login());
    // That login, and the one the still 0% count sends as it does every tick.
    EXPECT_EQ(count(login_post), logins + 6);
}

TEST_F(PortalBlips, AnOutageIsWaitedForNotBlamedOnTheCourses) {
    make_engine();
    log_in();
    sim_->set_down(true);  // every request 503, the login probe's too
    engine->finish_course(CourseEnd::no_length);
    for (int i = 0; i < 6; ++i) {
        retry_when_due();
    }
    EXPECT_TRUE(engine->set_aside().empty());
    sim_->set_down(false);
    retry_when_due();
    EXPECT_EQ(front_id(), "1002");
    EXPECT_GT(engine->clock_period(), 0);
}

// A portal that answers with pages of another shape: nothing is decided on them.
class NotThePage : public EngineTest {
protected:
    void SetUp() override { scenario.minutes_per_read = 0; }
};

TEST_F(NotThePage, AMaintenanceNoticeForTheListIsNotNothingLeft) {
    give_up_after = minutes(30);
    make_engine();
    sim_->fail_next(list_page, 1000, Failure::maintenance);
    log_in();
    for (int i = 0; i < 3; ++i) {
        retry_when_due();
    }
    EXPECT_EQ(engine->settings().course_kind, CourseKind::required) << "no switch to electives";
    EXPECT_EQ(count("/student/course!selectCourse.action"), 0u) << "no enrolments";
    EXPECT_EQ(nothing_to_play, 0);
    EXPECT_EQ(count(study_start), 0u);
    EXPECT_EQ(view.troubles.back(), "课程列表页面无法识别，60秒后重试");
    EXPECT_EQ(view.told_of(StudyEvent::page_not_understood), 1u);
    while (gave_up == 0 && now - system_clock::now() < hours(1)) {
        retry_when_due();
    }
    EXPECT_EQ(gave_up_why, GiveUp::page_not_understood);
    EXPECT_TRUE(engine->ended());
    EXPECT_EQ(count(logout_page), 1u) << "the portal answers: it gets the logout";
}

// The daily rule needs today's hours; without the rule the study simply goes on.
class HeldDailyRule : public NotThePage, public ::testing::WithParamInterface<bool> {};

TEST_P(HeldDailyRule, GivesUpOnlyWhenTheChosenRuleNeedsTheFigure) {
    const bool rule_needs_it = GetParam();
    settings = rule_needs_it ? StudySettings{.daily_close_program = true,
                                             .stop_mode = StopMode::daily_hours,
                                             .course_kind = CourseKind::required}
                             : StudySettings{.course_kind = CourseKind::required};
    give_up_after = minutes(2);
    make_engine();
    sim_->fail_next(completed_page, 1000, Failure::maintenance);
    log_in();
    for (int pass = 0; pass < 4; ++pass) {
        now += minutes(1);
        engine->finish_course(CourseEnd::no_length);
    }
    EXPECT_EQ(gave_up, rule_needs_it ? 1 : 0);
    EXPECT_EQ(engine->ended(), rule_needs_it);
}

INSTANTIATE_TEST_SUITE_P(DailyRuleOrNone, HeldDailyRule, ::testing::Bool());

// One course that cannot be opened: the others are studied, the portal is not hammered.
class BrokenCourse : public EngineTest {
protected:
    void SetUp() override {
        scenario.minutes_per_read = 0;
        scenario.courses[1].started = true;
        scenario.courses.push_back({.user_course_id = "1003",
                                    .course_id = "303",
                                    .assign_id = "7",
                                    .title = "基层治理（下）",
                                    .length_minutes = 45});
    }
    size_t probes_of(const std::string& id) const {
        size_t n = 0;
        for (const auto& r : requests_to("/student/course!ajaxVideoList.action")) {
            n += r.target.ends_with("=" + id) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(BrokenCourse, IsSetAsideAfterThreeFailuresAndTheOthersAreStudied) {
    give_up_after = minutes(30);
    make_engine();
    sim_->break_course("1001");
    log_in();
    EXPECT_EQ(probes_of("1001"), 1u);
    retry_when_due();  // after 10 s
    retry_when_due();  // after 30 s
    EXPECT_EQ(probes_of("1001"), 3u);
    EXPECT_EQ(retry_timers, (std::vector<milliseconds>{seconds(10), seconds(30)}));
    // Set aside: the next course plays at once.
    EXPECT_EQ(front_id(), "1002");
    EXPECT_EQ(count(study_start), 1u) << "a course whose probe failed is not started";
    EXPECT_GT(engine->clock_period(), 0);
    ASSERT_EQ(engine->set_aside().size(), 1u);
    EXPECT_EQ(view.told_of(StudyEvent::course_set_aside), 1u);
    // A good read of other pages on the way did not make it due again.
    engine->finish_course(CourseEnd::played);
    EXPECT_EQ(front_id(), "1003");
    EXPECT_EQ(probes_of("1001"), 3u);
    // Only the broken course is left: the run says so and ends with its own reason.
    auto state = sim_->state();
    for (auto& c : state.courses) {
        c.minutes_done = c.user_course_id == "1001" ? 0 : c.length_minutes;
    }
    sim_->set_state(state);
    engine->finish_course(CourseEnd::played);
    EXPECT_EQ(gave_up_why, GiveUp::courses_set_aside);
    EXPECT_EQ(nothing_to_play, 0) << "not \"nothing left\"";
    EXPECT_EQ(view.troubles.back(), "以下课程无法打开：习近平新时代中国特色社会主义思想概论");
    EXPECT_EQ(view.told_of(StudyEvent::only_set_aside_left), 1u) << "one summary";
    EXPECT_EQ(probes_of("1001"), 3u);
}

TEST_F(BrokenCourse, IsTriedAgainAfterTheOthersAtMostOnceAnHour) {
    make_engine();  // the desktop: never gives up
    sim_->break_course("1001");
    log_in();
    retry_when_due();
    retry_when_due();
    ASSERT_EQ(front_id(), "1002");
    auto state = sim_->state();
    for (auto& c : state.courses) {
        c.minutes_done = c.user_course_id == "1001" ? 0 : c.length_minutes;
    }
    sim_->set_state(state);
    engine->finish_course(CourseEnd::played);
    engine->finish_course(CourseEnd::played);
    // Only it is left: tried again when its hour is up, not before.
    EXPECT_EQ(retry_timers.back(), hours(1));
    EXPECT_EQ(probes_of("1001"), 3u);
    retry_when_due();
    EXPECT_EQ(probes_of("1001"), 4u);
}

// The password changed on the portal during the run.
class ChangedPassword : public EngineTest {
protected:
    void SetUp() override { scenario.minutes_per_read = 0; }
    void change_password() {
        auto state = sim_->state();
        state.accounts[0].password = "new";
        sim_->set_state(state);
        sim_->drop_sessions();
    }
};

TEST_F(ChangedPassword, IsARefusedLoginAndNothingIsSentInTheAccountsNameAgain) {
    make_engine();
    log_in();
    const size_t logins = count(login_post);
    change_password();
    engine->tick();  // the progress read finds the login page; the login is sent again
    EXPECT_EQ(count(login_post), logins + 1);
    // A password that worked in this run may be refused by a portal's passing fault: the
    // third refusal in a row ends it.
    EXPECT_FALSE(engine->awaiting_login());
    EXPECT_EQ(view.told_of(StudyEvent::login_refused), 0u);
    engine->tick();  // the login's back-off is not over: nothing is sent
    EXPECT_EQ(count(login_post), logins + 1);
    now += seconds(10);
    engine->tick();
    now += seconds(30);
    engine->tick();
    EXPECT_EQ(count(login_post), logins + 3);
    EXPECT_TRUE(engine->awaiting_login());
    EXPECT_EQ(view.login_caption, "帐号登录：登录失败请检查");
    EXPECT_EQ(view.portal_login_windows, 1);
    EXPECT_EQ(view.told_of(StudyEvent::login_refused), 1u);
    EXPECT_EQ(periods.back(), 0);
    EXPECT_TRUE(view.troubles.empty()) << "not an unreachable portal";
    for (int i = 0; i < 5; ++i) {
        engine->tick();
        retry_when_due();
        engine->run_scheduler();
    }
    EXPECT_EQ(count(login_post), logins + 3);
    // The user logs in with the new password: the study goes on where it was.
    engine->log_in("student01", "new");
    EXPECT_FALSE(engine->awaiting_login());
    EXPECT_EQ(front_id(), "1001");
    EXPECT_GT(engine->clock_period(), 0);
}

// A login refused once after the run logged in (the portal's fault, or a rest's login) is
// tried again on the login's back-off; the run goes on when it is accepted.
TEST_F(ChangedPassword, ARefusalOfAPasswordThatWorkedIsTriedAgain) {
    make_engine();
    log_in();
    const size_t logins = count(login_post);
    change_password();
    engine->tick();  // refused once while reading the progress
    EXPECT_FALSE(engine->awaiting_login());
    auto state = sim_->state();
    state.accounts[0].password = "pa'ss\\中";
    sim_->set_state(state);
    now += seconds(10);  // the login's back-off
    engine->tick();
    EXPECT_EQ(count(login_post), logins + 2);
    EXPECT_FALSE(engine->awaiting_login());
    EXPECT_EQ(view.told_of(StudyEvent::login_refused), 0u);

    // The full login (as after a rest): refused, it waits the login's back-off, twice; the
    // third refusal in a row ends the run.
    change_password();
    log_in();
    EXPECT_FALSE(engine->awaiting_login());
    EXPECT_EQ(retry_timers.back(), seconds(10));
    retry_when_due();
    EXPECT_FALSE(engine->awaiting_login());
    retry_when_due();
    EXPECT_TRUE(engine->awaiting_login());
    EXPECT_EQ(view.told_of(StudyEvent::login_refused), 1u);
    EXPECT_EQ(count(login_post), logins + 5);
}

TEST_F(ChangedPassword, NeverMoreThanThreeRefusedLoginsInARow) {
    scenario.courses[0].minutes_done = 0;
    make_engine();
    log_in();
    engine->set_clock_minutes(5);  // 0% after three clock minutes: the login is sent again
    const size_t logins = count(login_post);
    auto state = sim_->state();
    state.accounts[0].password = "new";  // the session itself lives on, and the study with it
    sim_->set_state(state);
    // Refused at once, then after the login's back-off of 10 and 30 s, never in between.
    const std::pair<seconds, size_t> ticks[] = {{seconds(0), 1},  {seconds(9), 1},
                                                {seconds(1), 2},  {seconds(29), 2},
                                                {seconds(1), 3},  {seconds(60), 3},
                                                {seconds(600), 3}};
    for (const auto& [wait, sent] : ticks) {
        now += wait;
        engine->tick();
        EXPECT_EQ(count(login_post), logins + sent) << "after " << wait.count() << " s more";
    }
    EXPECT_FALSE(engine->awaiting_login());
    // The session is lost too: without a fourth try, it is a refused login.
    sim_->drop_sessions();
    engine->tick();
    EXPECT_EQ(count(login_post), logins + 3);
    EXPECT_TRUE(engine->awaiting_login());
    EXPECT_EQ(view.portal_login_windows, 1);
}

// The stop rules on the portal's figures: whole dates in the portal's day, hours that
// reach their decimal targets.
class StopArithmetic : public EngineTest {
protected:
    void SetUp() override {
        scenario.minutes_per_read = 0;
        settings = StudySettings{.daily_close_program = true,
                                 .stop_mode = StopMode::daily_hours,
                                 .course_kind = CourseKind::required};
    }
};

struct DayCase {
    const char* why;
    system_clock::time_point now;
    std::vector<sim::SimCompleted> completed;
    bool closes;
};

system_clock::time_point utc(int y, unsigned m, unsigned d, int hour) {
    return sys_days{year{y} / static_cast<int>(m) / static_cast<int>(d)} + hours{hour};
}

class PortalsDay : public StopArithmetic, public ::testing::WithParamInterface<DayCase> {};

TEST_P(PortalsDay, TodayIsTheWholeDateOfThePortalsDay) {
    const DayCase& c = GetParam();
    scenario.completed = c.completed;
    now = c.now;
    make_engine();
    log_in();
    EXPECT_EQ(view.exit_code, c.closes ? 0 : -1) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Dates, PortalsDay,
    ::testing::Values(
        DayCase{"this day last year", utc(2026, 5, 2, 2), {{"2025-05-02", "a", "5"}}, false},
        DayCase{"2 November is not 12 January", utc(2026, 1, 12, 2), {{"2025-11-02", "a", "5"}},
                false},
        DayCase{"today", utc(2026, 1, 12, 2), {{"2026-01-12", "a", "5"}}, true},
        // 17:00 UTC on the 13th is the 14th in Beijing.
        DayCase{"the portal's day, not UTC's", utc(2026, 12, 13, 17), {{"2026-12-14", "a", "5"}},
                true},
        DayCase{"yesterday in Beijing", utc(2026, 12, 13, 17), {{"2026-12-13", "a", "5"}}, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(StopArithmetic, HourSumsReachFive) {
    scenario.completed = {{sim::today_date(), "a", "0.8"},
                          {sim::today_date(), "b", "1.8"},
                          {sim::today_date(), "c", "1.8"},
                          {sim::today_date(), "d", "0.6"}};
    make_engine();
    log_in();
    EXPECT_EQ(view.exit_code, 0);
    EXPECT_DOUBLE_EQ(engine->todays_hours(), 0.8 + 1.8 + 1.8 + 0.6);
}

TEST_F(StopArithmetic, FiveHoursSinceTheLoginReachFive) {
    scenario.required_hours_done = 12.6;
    scenario.elective_hours_done = 0;
    make_engine();
    log_in();
    EXPECT_EQ(view.exit_code, -1);
    auto state = sim_->state();
    state.required_hours_done = 17.6;
    sim_->set_state(state);
    engine->run_scheduler();
    EXPECT_EQ(view.exit_code, 0);
}

class Ending : public EngineTest {
protected:
    void SetUp() override {
        scenario.minutes_per_read = 0;
        scenario.completed = {{sim::today_date(), "今天", "5"}};
        settings = StudySettings{.daily_shut_down = true,
                                 .stop_mode = StopMode::daily_hours,
                                 .course_kind = CourseKind::required};
    }
};

TEST_F(Ending, AnAcceptedPowerOffEndsTheRunWithoutAQuestionOrACourse) {
    power_off_accepted = true;
    make_engine();
    log_in();
    EXPECT_EQ(power_offs, 1);
    EXPECT_TRUE(view.questions.empty());
    EXPECT_EQ(count(study_start), 0u);
    EXPECT_TRUE(engine->ended());
    EXPECT_EQ(count(logout_page), 1u);
}

// A power-off the system refuses (a user unit, a remote session) is said once, and the run
// ends for today as the close rule would: studying on would repeat it after every course.
TEST_F(Ending, ARefusedPowerOffIsSaidOnceAndTheRunEnds) {
    power_off_accepted = false;
    make_engine();
    log_in();
    EXPECT_EQ(power_offs, 1);
    EXPECT_EQ(view.messages.size(), 1u);
    EXPECT_TRUE(view.questions.empty());
    EXPECT_TRUE(engine->ended());
    EXPECT_EQ(view.exit_code, 0);
    EXPECT_EQ(count(study_start), 0u);
    EXPECT_EQ(count(logout_page), 1u);
}

TEST_F(Ending, NothingLogsInAgainAfterTheLogout) {
    settings = StudySettings{.course_kind = CourseKind::required};
    scenario.courses[0].minutes_done = 0;
    make_engine();
    log_in();
    engine->set_clock_minutes(5);  // a stalled portal: a tick would send the login again
    EXPECT_TRUE(engine->stop());
    const size_t logins = count(login_post);
    engine->tick();
    engine->retry();
    engine->run_scheduler();
    EXPECT_EQ(count(login_post), logins);
    EXPECT_EQ(count(logout_page), 1u);
    EXPECT_EQ(periods.back(), 0);
    EXPECT_TRUE(engine->stop()) << "still logged out";
    EXPECT_EQ(count(logout_page), 1u) << "a second stop sends no second logout";
}

}  // namespace
}  // namespace velmora::test

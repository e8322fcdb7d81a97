// The engine on its own thread with a real study clock of a few milliseconds: a whole run
// from login to the end of both lists, and a portal that is down for a while.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "../portal/portal_fixture.h"
#include "recording_view.h"
#include "study/engine_thread.h"
#include "study/main_window_presenter.h"

namespace velmora::test {
namespace {

class WholeRun : public PortalTest {};

// A view that starts the portal counting as the second course starts. It runs on the engine
// thread between two requests, so no tick falls between the change and that start.
class CountFromTheSecondCourse : public RecordingView {
public:
    CountFromTheSecondCourse(sim::PortalSim& portal, std::string second_title)
        : portal_(portal), second_title_(std::move(second_title)) {}

    // What the portal had counted of course 1001 when the second course started.
    double first_course_minutes = -1;

    void set_status(StatusPart part, const std::string& text) override {
        RecordingView::set_status(part, text);
        if (part != StatusPart::course || text != second_title_ || switched_)
            return;
        switched_ = true;
        auto state = portal_.state();
        for (const auto& c : state.courses) {
            if (c.user_course_id == "1001")
                first_course_minutes = c.minutes_done;
        }
        state.minutes_per_read = 4;
        portal_.set_state(state);
    }

private:
    sim::PortalSim& portal_;
    std::string second_title_;
    bool switched_ = false;
};

TEST_F(WholeRun, TheClockEndsACourseThePortalDoesNotCountThenTheRunEnds) {
    scenario.minutes_per_read = 0;  // the portal counts nothing until the second course
    scenario.courses[0].length_minutes = 4;
    scenario.courses[0].minutes_done = 2;  // 50%: no login is sent again while the clock runs
    scenario.courses.push_back({.user_course_id = "1003",
                                .course_id = "303",
                                .assign_id = "9",
                                .title = "未开始",
                                .length_minutes = 12,
                                .started = false});
    start();
    CountFromTheSecondCourse view(*sim_, "基层治理（上）");
    std::atomic<int> idle{0};
    std::atomic<bool> off_thread{true};
    StudyFanOut events;
    MainWindowPresenter presenter(view);
    events.subscribe(presenter);
    StudyEngineDeps deps;
    deps.portal = portal_.get();
    deps.view = &view;
    deps.events = &events;
    deps.study_timer_period_ms = "5";
    // An empty list is believed when read again: minutes in a run, moments here.
    deps.tunables.empty_list_recheck = {std::chrono::milliseconds(5), std::chrono::milliseconds(10)};
    deps.on_nothing_to_play = [&] {
        off_thread =
            off_thread && QThread::currentThread() != QCoreApplication::instance()->thread();
        ++idle;
    };
    {
        EngineThread engine(deps, StudySettings{.course_kind = CourseKind::required});
        engine.post([](StudyEngine& e) { e.log_in("student01", "pa'ss\\中"); });
        QElapsedTimer waited;
        waited.start();
        while (idle == 0 && waited.elapsed() < 20000) {
            QThread::msleep(5);
        }
        ASSERT_GT(idle.load(), 0) << "the run did not end";
        engine.run_and_wait([](StudyEngine& e) {
            EXPECT_TRUE(e.queue().empty());
            EXPECT_EQ(e.clock_period(), 0);
            EXPECT_EQ(e.settings().course_kind,
                      CourseKind::elective);  // turned to electives, then those ran out
        });
    }
    EXPECT_TRUE(off_thread);
    EXPECT_EQ(idle.load(), 1);

    // The first course ended by the clock: the portal still had 2 of its 4 minutes when the
    // next one started, after one read at the start and ten ticks (2 + 10 × 0.75 = 9.5).
    EXPECT_DOUBLE_EQ(view.first_course_minutes, 2);
    std::vector<std::string> started;  // the study starts, by course, in order
    size_t first_course_reads = 0;     // progress reads of 1001 before 1002 started
    for (const auto& r : sim_->requests()) {
        if (r.path() == "/portal/study!start.action") {
            started.push_back(r.target.substr(r.target.find("id=") + 3));
        } else if (r.method == "POST" && r.path() == "/student/course!playNew.action" &&
                   r.target.find("userCourse.id=1001&") != std::string::npos &&
                   std::find(started.begin(), started.end(), "1002") == started.end()) {
            ++first_course_reads;
        }
    }
    EXPECT_EQ(first_course_reads, 11u);
    // The course the portal did not count stayed listed and came back when the queue ran out.
    EXPECT_EQ(started, (std::vector<std::string>{"1001", "1002", "1003", "1001", "2001"}));
    for (const auto& c : sim_->state().courses) {
        EXPECT_GE(c.minutes_done, c.length_minutes) << c.title;
    }
}

TEST_F(WholeRun, APortalDownAtTheStartIsTriedAgainUntilItIsBack) {
    start();
    sim_->set_down(true);
    RecordingView view;
    StudyEngineDeps deps;
    deps.portal = portal_.get();
    deps.view = &view;
    deps.study_timer_period_ms = "60000";
    // Three quick tries after the first, then one a minute.
    deps.tunables.retry_delays = {std::chrono::milliseconds(5), std::chrono::milliseconds(5),
                         std::chrono::milliseconds(5), std::chrono::seconds(60)};
    auto tries = [&] { return requests_to("/student/j_security_check").size(); };
    EngineThread engine(deps, StudySettings{.course_kind = CourseKind::required});
    engine.post([](StudyEngine& e) { e.log_in("student01", "pa'ss\\中"); });
    QElapsedTimer waited;
    waited.start();
    while (tries() < 4 && waited.elapsed() < 20000) {
        QThread::msleep(5);
    }
    ASSERT_EQ(tries(), 4u) << "the login was not tried again";
    // The waits have grown to a minute: back now, the portal gets the next try
    // only when the engine is told to try again.
    sim_->set_down(false);
    QThread::msleep(50);
    EXPECT_TRUE(requests_to("/portal/study!start.action").empty());
    engine.post([](StudyEngine& e) { e.retry(); });
    engine.run_and_wait([](StudyEngine& e) {
        EXPECT_EQ(e.session().login_name, "student01");
        ASSERT_FALSE(e.queue().empty());
        EXPECT_EQ(e.queue().front().user_course_id, "1001");
    });
    EXPECT_EQ(requests_to("/portal/study!start.action").size(), 1u);
}

}  // namespace
}  // namespace velmora::test

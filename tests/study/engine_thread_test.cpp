// The engine on its own thread with a real study clock of a few milliseconds: a whole run
// from login to the end of both lists.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

#include "../portal/portal_fixture.h"
#include "recording_view.h"
#include "study/engine_thread.h"

namespace velmora::test {
namespace {

class WholeRun : public PortalTest {};

TEST_F(WholeRun, StudiesEveryCourseByTheClockAndEnds) {
    scenario.minutes_per_read = 4;
    scenario.courses.push_back({.user_course_id = "1003",
                                .course_id = "303",
                                .assign_id = "9",
                                .title = "未开始",
                                .length_minutes = 12,
                                .started = false});
    start();
    RecordingView view;
    std::atomic<int> idle{0};
    std::atomic<bool> off_thread{true};
    StudyEngineDeps deps;
    deps.portal = portal_.get();
    deps.view = &view;
    deps.study_timer_period_ms = "5";
    deps.on_nothing_to_play = [&] {
        off_thread =
            off_thread && QThread::currentThread() != QCoreApplication::instance()->thread();
        ++idle;
    };
    {
        EngineThread engine(deps, StudySettings{.course_kind = 1});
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
            EXPECT_EQ(e.settings().course_kind, 2);  // turned to electives, then those ran out
        });
    }
    EXPECT_TRUE(off_thread);
    for (const auto& c : sim_->state().courses) {
        EXPECT_GE(c.minutes_done, c.length_minutes) << c.title;
    }
    // Every course was opened with its study start.
    EXPECT_EQ(requests_to("/portal/study!start.action").size(), 4u);
}

}  // namespace
}  // namespace velmora::test

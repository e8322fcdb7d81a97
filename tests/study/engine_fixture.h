#pragma once
// A study engine driven directly (no timer) against the simulated portal: tests call
// log_in() and tick() and look at the view, the portal's request log and the engine.

#include <chrono>
#include <memory>
#include <optional>

#include "../portal/portal_fixture.h"
#include "recording_view.h"
#include "study/main_window_presenter.h"
#include "study/study_engine.h"

namespace velmora::test {

class EngineTest : public PortalTest {
protected:
    void make_engine(const std::string& period = "20") {
        start();
        build_engine(period);
    }
    // An engine on the portal connection the test has now.
    void build_engine(const std::string& period = "20") {
        StudyEngineDeps deps;
        deps.portal = portal_.get();
        deps.view = &view;
        // The view hears the state twice over, as a desktop window does: its texts from the
        // presenter, the state and events themselves as a listener.
        presenter = std::make_unique<MainWindowPresenter>(view);
        events = std::make_unique<StudyFanOut>();
        events->subscribe(*presenter);
        events->subscribe(view);
        deps.events = events.get();
        deps.study_timer_period_ms = period;
        deps.set_clock_period = [this](int ms) { periods.push_back(ms); };
        deps.remember = [this](PortalSession& s) { remembered.push_back(s); };
        deps.power_off = [this] {
            ++power_offs;
            return power_off_accepted;
        };
        deps.now = [this] { return now; };
        deps.steady_now = [this] {
            return std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    (now - wall_jumps).time_since_epoch()));
        };
        deps.set_retry_timer = [this](std::chrono::milliseconds d) { retry_timers.push_back(d); };
        deps.tunables.give_up_after = give_up_after;
        deps.on_given_up = [this](GiveUp why) {
            ++gave_up;
            gave_up_why = why;
        };
        deps.tunables.retry_delays = retry_delays;
        deps.wait = [this](std::chrono::milliseconds d) { waits.push_back(d); };
        deps.on_nothing_to_play = [this] { ++nothing_to_play; };
        deps.set_rest_timer = [this](std::chrono::milliseconds d) { rest_timers.push_back(d); };
        deps.ledger = ledger;
        deps.tunables.study_hours_spread = study_hours_spread;
        deps.random_seed = random_seed;
        engine = std::make_unique<StudyEngine>(deps, settings);
    }
    void log_in() { engine->log_in("student01", "pa'ss\\中"); }
    // The retry timer expires: its wait has passed on the engine's clock.
    void retry_when_due() {
        if (!retry_timers.empty()) {
            now += retry_timers.back();
        }
        engine->retry();
    }
    size_t count(const std::string& path) const { return requests_to(path).size(); }
    std::string front_id() const {
        return engine->queue().empty() ? std::string{} : engine->queue().front().user_course_id;
    }

    StudySettings settings{.course_kind = CourseKind::required};
    RecordingView view;
    std::vector<int> periods;
    std::vector<PortalSession> remembered;
    std::vector<std::chrono::milliseconds> waits;
    int power_offs = 0;
    bool power_off_accepted = false;
    // The engine's clock: now, unless a test sets another moment. The steady clock follows it
    // but for `wall_jumps`: a suspend or a clock step moves the wall clock alone.
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::chrono::system_clock::duration wall_jumps{0};
    // No spread of the study hours unless a test asks for one: their times stay exact.
    std::pair<std::chrono::seconds, std::chrono::seconds> study_hours_spread{};
    unsigned random_seed = 1;  // a copy's own draws
    std::vector<std::chrono::milliseconds> retry_timers;  // 0: stopped
    std::vector<std::chrono::milliseconds> rest_timers;   // 0: stopped
    std::optional<std::chrono::milliseconds> give_up_after;
    int gave_up = 0;
    std::optional<GiveUp> gave_up_why;
    std::vector<std::chrono::milliseconds> retry_delays = {
        std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::seconds(60)};
    int nothing_to_play = 0;
    StudyLedger* ledger = nullptr;  // the study record the engine writes, when a test gives one
    std::unique_ptr<MainWindowPresenter> presenter;
    std::unique_ptr<StudyFanOut> events;
    std::unique_ptr<StudyEngine> engine;
};

}  // namespace velmora::test

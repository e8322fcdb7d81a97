#pragma once
// The engine thread: a thread of its own that owns the study engine, with its study clock,
// retry timer and rest timer. Everything reaches the engine as a job posted here, so the
// shared records need no locks and a second login waits its turn. Standard library only: the
// headless program links no toolkit, and the desktop posts here from its GUI thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "study/study_engine.h"

namespace velmora {

class EngineThread {
public:
    // `deps` is completed here with the timers; the engine is built on the engine thread.
    EngineThread(StudyEngineDeps deps, StudySettings settings);
    ~EngineThread();  // stops the thread after the jobs already posted
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Runs the job on the engine thread, after the jobs posted before it.
    void post(std::function<void(StudyEngine&)> job);
    // Runs the job on the engine thread and waits for it (not from the engine thread).
    void run_and_wait(std::function<void(StudyEngine&)> job);

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        std::optional<Clock::time_point> due;
        std::chrono::milliseconds period{0};  // 0: one-shot
    };
    void run();
    // Sets a timer (0: stops it); takes the lock itself.
    void set_timer(Timer& timer, std::chrono::milliseconds delay, bool repeat);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void(StudyEngine&)>> jobs_;
    bool stopping_ = false;
    Timer clock_, retry_, rest_;
    std::unique_ptr<StudyEngine> engine_;  // made and destroyed on the thread
    std::thread thread_;
};

}  // namespace velmora

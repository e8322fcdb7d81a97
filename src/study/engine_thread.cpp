#include "study/engine_thread.h"

#include <pthread.h>

#include <cstdlib>

#include "base/log.h"

namespace velmora {

EngineThread::EngineThread(StudyEngineDeps deps, StudySettings settings) {
    std::mutex ready_mutex;
    std::condition_variable ready;
    bool built = false;
    thread_ = std::thread(
        [this, deps = std::move(deps), settings, &ready_mutex, &ready, &built]() mutable {
            ::pthread_setname_np(::pthread_self(), "velmora-engine");  // in debuggers and top -H
            deps.set_clock_period = [this](int period_ms) {
                set_timer(clock_, std::chrono::milliseconds(period_ms), true);
            };
            deps.set_retry_timer = [this](std::chrono::milliseconds delay) {
                set_timer(retry_, delay, false);
            };
            deps.set_rest_timer = [this](std::chrono::milliseconds delay) {
                set_timer(rest_, delay, false);
            };
            engine_ = std::make_unique<StudyEngine>(std::move(deps), settings);
            {
                // Told under the lock: the waiter's condition lives on its stack and is gone
                // as soon as it has seen `built`.
                std::lock_guard lock(ready_mutex);
                built = true;
                ready.notify_all();
            }
            run();
        });
    std::unique_lock lock(ready_mutex);
    ready.wait(lock, [&] { return built; });
}

EngineThread::~EngineThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;  // the jobs already posted still run
    }
    changed_.notify_all();
    thread_.join();
}

void EngineThread::set_timer(Timer& timer, std::chrono::milliseconds delay, bool repeat) {
    std::lock_guard lock(mutex_);
    if (delay.count() <= 0) {
        timer.due.reset();
        return;
    }
    timer.due = Clock::now() + delay;
    timer.period = repeat ? delay : std::chrono::milliseconds(0);
}

void EngineThread::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job(*engine_);
            lock.lock();
            continue;
        }
        if (stopping_) {
            break;
        }
        // The timer due first fires; a study clock is set again a period on, as a periodic
        // timer is (a late tick does not bring the next one nearer).
        Timer* next = nullptr;
        for (Timer* t : {&clock_, &retry_, &rest_}) {
            if (t->due && (!next || *t->due < *next->due)) {
                next = t;
            }
        }
        if (next == nullptr) {
            changed_.wait(lock);
            continue;
        }
        if (Clock::now() < *next->due) {
            changed_.wait_until(lock, *next->due);
            continue;
        }
        if (next->period.count() > 0) {
            next->due = Clock::now() + next->period;
        } else {
            next->due.reset();
        }
        lock.unlock();
        if (next == &clock_) {
            engine_->tick();
        } else if (next == &retry_) {
            engine_->retry();
        } else {
            engine_->study_hours_timer();
        }
        lock.lock();
    }
    lock.unlock();
    engine_.reset();  // on its own thread, as it was made
}

void EngineThread::post(std::function<void(StudyEngine&)> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void EngineThread::run_and_wait(std::function<void(StudyEngine&)> job) {
    if (std::this_thread::get_id() == thread_.get_id()) {
        // Waiting on the thread that would run the job never ends: say so and stop.
        log_error("EngineThread::run_and_wait called on the engine thread itself");
        std::abort();
    }
    std::mutex done_mutex;
    std::condition_variable done;
    bool finished = false;
    post([&](StudyEngine& engine) {
        job(engine);
        std::lock_guard lock(done_mutex);  // told under the lock: `done` is the caller's
        finished = true;
        done.notify_all();
    });
    std::unique_lock lock(done_mutex);
    done.wait(lock, [&] { return finished; });
}

}  // namespace velmora

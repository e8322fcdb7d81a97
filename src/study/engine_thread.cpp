#include "study/engine_thread.h"

#include <QMetaObject>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <cstdlib>

#include "base/log.h"

namespace velmora {

EngineThread::EngineThread(StudyEngineDeps deps, StudySettings settings)
    : thread_(std::make_unique<QThread>()) {
    thread_->setObjectName(QStringLiteral("velmora-engine"));  // named in debuggers and top -H
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, context_, &QObject::deleteLater);
    thread_->start();
    QSemaphore ready;
    QMetaObject::invokeMethod(context_, [this, deps = std::move(deps), settings, &ready]() mutable {
        clock_ = new QTimer(context_);
        clock_->setTimerType(Qt::CoarseTimer);
        deps.set_clock_period = [this](int period_ms) {
            if (period_ms > 0) {
                clock_->start(period_ms);
            } else {
                clock_->stop();
            }
        };
        retry_ = new QTimer(context_);
        retry_->setSingleShot(true);
        deps.set_retry_timer = [this](std::chrono::milliseconds delay) {
            if (delay.count() > 0) {
                retry_->start(delay);
            } else {
                retry_->stop();
            }
        };
        rest_ = new QTimer(context_);
        rest_->setSingleShot(true);
        rest_->setTimerType(Qt::PreciseTimer);  // a study window given to the second
        deps.set_rest_timer = [this](std::chrono::milliseconds delay) {
            if (delay.count() > 0) {
                rest_->start(delay);
            } else {
                rest_->stop();
            }
        };
        engine_ = std::make_unique<StudyEngine>(std::move(deps), settings);
        QObject::connect(clock_, &QTimer::timeout, context_, [this] { engine_->tick(); });
        QObject::connect(retry_, &QTimer::timeout, context_, [this] { engine_->retry(); });
        QObject::connect(rest_, &QTimer::timeout, context_,
                         [this] { engine_->study_hours_timer(); });
        ready.release();
    });
    ready.acquire();
}

EngineThread::~EngineThread() {
    // Jobs already queued still run; the engine goes with the thread.
    QMetaObject::invokeMethod(context_, [this] {
        clock_->stop();
        retry_->stop();
        rest_->stop();
        engine_.reset();
        QThread::currentThread()->quit();
    });
    thread_->wait();
}

void EngineThread::post(std::function<void(StudyEngine&)> job) {
    QMetaObject::invokeMethod(context_, [this, job = std::move(job)] { job(*engine_); });
}

void EngineThread::run_and_wait(std::function<void(StudyEngine&)> job) {
    if (QThread::currentThread() == thread_.get()) {
        // Waiting on the thread that would run the job never ends: say so and stop.
        log_error("EngineThread::run_and_wait called on the engine thread itself");
        std::abort();
    }
    QSemaphore done;
    QMetaObject::invokeMethod(context_, [this, &job, &done] {
        job(*engine_);
        done.release();
    });
    done.acquire();
}

}  // namespace velmora

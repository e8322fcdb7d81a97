#pragma once
// The engine thread: a Qt thread with its own event loop that owns the study engine and its
// study clock (a QTimer living on that thread). Everything reaches the engine as a job
// posted here, so the shared records need no locks and a second login waits its turn.

#include <functional>
#include <memory>

#include "study/study_engine.h"

class QObject;
class QThread;
class QTimer;

namespace velmora {

class EngineThread {
public:
    // `deps` is completed here with the clock; the engine is built on the engine thread.
    EngineThread(StudyEngineDeps deps, StudySettings settings);
    ~EngineThread();  // stops the thread after the jobs already posted
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    // Runs the job on the engine thread, after the jobs posted before it.
    void post(std::function<void(StudyEngine&)> job);
    // Runs the job on the engine thread and waits for it (not from the engine thread).
    void run_and_wait(std::function<void(StudyEngine&)> job);

private:
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr;  // lives on the engine thread
    QTimer* clock_ = nullptr;     // lives on the engine thread
    QTimer* retry_ = nullptr;     // one-shot: the portal did not answer; lives there too
    QTimer* rest_ = nullptr;      // one-shot: the study hours close, or a rest is over
    std::unique_ptr<StudyEngine> engine_;
};

}  // namespace velmora

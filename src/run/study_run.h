#pragma once
// What a run is made of, once for every program that studies: the study record, the push
// sender and its listener, the one fan-out of the state, the engine thread, and the power-off
// that lets queued notices out first, over the run's connection (run/run_connection.h: the
// notice record, the instance mark, the cookie jar, the client, the portal). The headless
// program and the desktop are shells around it: they add their views to events(), fill their
// own hooks into deps() and start(). No toolkit: the Windows and Linux programs wrap the same
// run.

#include <filesystem>
#include <memory>
#include <string>

#include "ledger/study_ledger.h"
#include "push/push_listener.h"
#include "push/push_sender.h"
#include "run/run_connection.h"
#include "settings/app_settings.h"
#include "study/engine_thread.h"
#include "study/study_events.h"

namespace velmora {

class StudyRun {
public:
    // `push_account`: the account as the user gave it (UTF-8), for notices before a login
    // names it. The connection, connected, and the view outlive the run; the study record is
    // kept in the connection's data folder.
    StudyRun(const AppSettings& app, const RunConnection& connection, StudyView& view,
             std::string push_account);
    ~StudyRun();  // the engine thread stops first; then the notices still queued go out
    StudyRun(const StudyRun&) = delete;
    StudyRun& operator=(const StudyRun&) = delete;

    // Where views subscribe before start() (and leave before they go).
    StudyFanOut& events() { return events_; }
    // The engine's dependencies: the front-end fills its own hooks before start().
    StudyEngineDeps& deps() { return deps_; }
    // Makes the engine thread.
    void start(const StudySettings& settings);
    bool started() const { return engine_ != nullptr; }
    EngineThread& engine() { return *engine_; }
    // Stops the engine thread (after its posted jobs); the record and the sender stay.
    void stop_engine() { engine_.reset(); }

    PushSender& push() { return *push_; }
    StudyLedger* ledger() { return ledger_->usable() ? ledger_.get() : nullptr; }
    // The run's last notice: how it ended, in the user's words (UTF-8).
    void ended(const std::string& words);

private:
    std::unique_ptr<StudyLedger> ledger_;
    std::unique_ptr<PushSender> push_;
    std::unique_ptr<PushListener> push_notices_;
    StudyFanOut events_;
    StudyEngineDeps deps_;
    std::unique_ptr<EngineThread> engine_;  // last: stopped before what it uses
};

}  // namespace velmora

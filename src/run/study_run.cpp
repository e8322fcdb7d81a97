/*
 * Assembles the ledger, push sender, push listener and engine dependencies of one run. State
 * reaches the listener through events_, and power_off empties the push queue before asking for the
 * shutdown.
 */
#include "run/study_run.h"

#include "run/front_end.h"
#include "platform/system_power.h"

namespace velmora {

StudyRun::StudyRun(const AppSettings& app, const RunConnection& connection, StudyView& view,
                   std::string push_account)
    : ledger_(std::make_unique<StudyLedger>(connection.data_dir() / StudyLedger::file_name(),
                                            app.portal_utc_offset)),
      push_(std::make_unique<PushSender>(app.push)),
      push_notices_(std::make_unique<PushListener>(*push_, std::move(push_account))),
      deps_(common_engine_deps(app, connection.notice(), connection.portal(), view)) {
    events_.subscribe(*push_notices_);
    deps_.events = &events_;
    // ledger() gives null when the record is unusable, so the engine may run without one.
    deps_.ledger = ledger();
    // What is queued goes out before the machine does.
    deps_.power_off = [push = push_.get()] {
        push->flush(push->exit_flush);
        return request_power_off();
    };
}

StudyRun::~StudyRun() {
    // The engine goes first, so nothing can still publish while the listener is being taken off.
    engine_.reset();
    events_.unsubscribe(*push_notices_);
}

void StudyRun::start(const StudySettings& settings) {
    engine_ = std::make_unique<EngineThread>(deps_, settings);
}

void StudyRun::ended(const std::string& words) {
    // The destructor unsubscribes the same listener again later.
    events_.unsubscribe(*push_notices_);  // nothing after the last word
    push_notices_->run_ended(words);
}

}  // namespace velmora

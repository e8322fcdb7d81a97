#pragma once
// The push notices of a run: the engine's events as they happen, with the figures of the
// state they came with, and the run's end as the front-end says it.

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "push/push_sender.h"
#include "study/study_events.h"

namespace velmora {

// Which push event an engine event is; none for what is told on the status line only.
std::optional<PushEvent> push_event_of(StudyEvent event);

class PushListener : public StudyListener {
public:
    // `account`: the account as the user gave it (UTF-8), until a login names it.
    PushListener(PushSender& sender, std::string account);

    void state_changed(const StudyState& state) override;
    void happened(StudyEvent event, const StudyNotice& what) override;
    // The run ended; `text` says why in the user's words (UTF-8).
    void run_ended(const std::string& text);

    // The notice as it would go out now (for tests and --test-push).
    PushNotice notice(PushEvent event, const std::string& text) const;

private:
    PushSender& sender_;
    mutable std::mutex mutex_;
    std::string account_;  // UTF-8
    StudyState state_;
};

}  // namespace velmora

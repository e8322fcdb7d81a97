/*
 * Waits on a detached thread for a line or the end of standard input, calls the given function,
 * then ends the process if this object is not destroyed within the bound.
 */
#include "app/termination.h"

#include <string>

#include "base/log.h"

namespace velmora {

InputStop::InputStop(std::function<void()> asked, std::chrono::milliseconds bound, int code)
    : shared_(std::make_shared<Shared>()) {
    shared_->asked = std::move(asked);
    // The thread has its own reference to the shared state, which can thus outlive this object.
    std::thread([shared = shared_, bound, code] {
        wait_for_line_or_end();
        std::unique_lock lock(shared->mutex);
        if (shared->asked) {
            shared->asked();
        }
        if (shared->changed.wait_for(lock, bound, [&] { return shared->over; })) {
            return;
        }
        log_warning("the stop asked on standard input did not end the run in " +
                    std::to_string(bound.count()) + " ms; ending without waiting for the logout");
        end_at_once(code);
    }).detach();
}

// The callback runs under the same mutex, so this waits out a call under way.
void InputStop::stop_calling() {
    std::lock_guard lock(shared_->mutex);
    shared_->asked = nullptr;
}

InputStop::~InputStop() {
    std::lock_guard lock(shared_->mutex);
    shared_->asked = nullptr;
    shared_->over = true;
    shared_->changed.notify_all();
}

}  // namespace velmora

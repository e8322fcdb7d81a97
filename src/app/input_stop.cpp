#include "app/termination.h"

namespace velmora {

InputStop::InputStop(std::function<void()> asked) : shared_(std::make_shared<Shared>()) {
    shared_->asked = std::move(asked);
    std::thread([shared = shared_] {
        wait_for_line_or_end();
        std::lock_guard lock(shared->mutex);
        if (shared->asked) {
            shared->asked();
        }
    }).detach();
}

InputStop::~InputStop() {
    std::lock_guard lock(shared_->mutex);
    shared_->asked = nullptr;
}

}  // namespace velmora

#include "study/study_events.h"

#include <algorithm>

namespace velmora {

void StudyFanOut::subscribe(StudyListener& listener) {
    std::lock_guard lock(mutex_);
    listeners_.push_back(&listener);
}

void StudyFanOut::unsubscribe(StudyListener& listener) {
    std::lock_guard lock(mutex_);
    std::erase(listeners_, &listener);
}

std::vector<StudyListener*> StudyFanOut::listeners() const {
    std::lock_guard lock(mutex_);
    return listeners_;
}

void StudyFanOut::publish(const StudyState& state) {
    for (StudyListener* listener : listeners()) {
        listener->state_changed(state);
    }
}

void StudyFanOut::tell(StudyEvent event, const StudyNotice& notice) {
    for (StudyListener* listener : listeners()) {
        listener->happened(event, notice);
    }
}

}  // namespace velmora

#pragma once
// The one point where the engine's state and events fan out to every front-end: the main
// window's presenter, the desktop notifier, the console, the status stream. Listeners are
// called on the engine thread and forward to their own thread when they need to.

#include <mutex>
#include <string>
#include <vector>

#include "study/study_state.h"

namespace velmora {

// What the user should hear of even while the window is in the tray.
enum class StudyEvent {
    course_finished,
    target_reached,       // a stop rule's hours are reached
    login_refused,        // the portal refused the account
    powering_off,         // five seconds before the computer is switched off
    portal_unreachable,   // the portal has not replied for a while (the third try failed)
    portal_error,         // the portal replies with errors (the third try failed)
    page_not_understood,  // the portal answers with a page of another shape (the third try)
    course_set_aside,     // a course could not be opened three times and waits its turn
    only_set_aside_left,  // only such courses are left: one summary of them
    nothing_left,         // no course left to play
    resting,              // logged out until a set time (the study hours, tomorrow)
    credit_revoked,       // a course finished on an earlier day the portal no longer counts
    credit_not_counted,   // a course the study clock alone ended that the portal never listed
};

class StudyListener {
public:
    virtual ~StudyListener() = default;
    virtual void state_changed(const StudyState& /*state*/) {}
    // What happened, as facts: each listener says it in its own words (study_words).
    virtual void happened(StudyEvent /*event*/, const StudyNotice& /*notice*/) {}
};

class StudyFanOut {
public:
    void subscribe(StudyListener& listener);
    void unsubscribe(StudyListener& listener);

    void publish(const StudyState& state);
    void tell(StudyEvent event, const StudyNotice& notice);

private:
    std::vector<StudyListener*> listeners() const;

    mutable std::mutex mutex_;
    std::vector<StudyListener*> listeners_;
};

}  // namespace velmora

#pragma once
// Turns the study state into the main window's texts: the labels, captions, course tab,
// queue and status parts, in the words the window has always used. It writes only what
// changed. The console's text view is driven by it too, so both say the same.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "study/study_events.h"
#include "study/study_view.h"

namespace velmora {

class MainWindowPresenter : public StudyListener {
public:
    explicit MainWindowPresenter(StudyView& view) : view_(view) {}

    void state_changed(const StudyState& state) override;

private:
    void label(StudyLabel which, const std::string& text);
    void status(StatusPart part, const std::string& text);

    StudyView& view_;
    std::map<StudyLabel, std::string> labels_;
    std::map<StatusPart, std::string> status_;
    std::optional<std::string> plan_caption_, playing_caption_, trouble_;
    std::optional<std::vector<std::string>> queue_;
    std::optional<std::string> course_id_;  // the course the window shows as playing
    std::optional<StudyPhase> idle_for_;  // the phase the idle look was shown for
};

}  // namespace velmora

#include "study/study_state.h"

#include <cmath>

namespace velmora {

const char* phase_name(StudyPhase phase) {
    switch (phase) {
        case StudyPhase::starting:
            return "starting";
        case StudyPhase::logging_in:
            return "logging_in";
        case StudyPhase::studying:
            return "studying";
        case StudyPhase::waiting_for_portal:
            return "waiting_for_portal";
        case StudyPhase::not_understood:
            return "not_understood";
        case StudyPhase::resting:
            return "resting";
        case StudyPhase::nothing_left:
            return "nothing_left";
        case StudyPhase::stopped_by_rule:
            return "stopped_by_rule";
        case StudyPhase::ended:
            return "ended";
        case StudyPhase::failed:
            return "failed";
    }
    return "starting";
}

const char* rest_reason_name(RestReason reason) {
    switch (reason) {
        case RestReason::daily_hours:
            return "daily_hours";
        case RestReason::left_for_today:
            return "left_for_today";
        case RestReason::study_hours:
            break;
    }
    return "study_hours";
}

double PlayingCourse::percent() const {
    const double length = length_minutes.value_or(0);
    if (length == 0) {
        return 0;
    }
    return std::round(portal_minutes.value_or(0) / length * 100 * 10) / 10;
}

std::optional<double> StudyHours::total() const {
    if (!required || !elective) {
        return std::nullopt;
    }
    return *required + *elective;
}

}  // namespace velmora

#pragma once
// The words the user reads of the portal's troubles, made from what happened (the step, how
// its last read ended, the course): one place for them, apart from the engine's decisions.
// GBK, as every text of the core (the literals are in the .cpp).

#include <chrono>
#include <string>

#include "study/step_troubles.h"

namespace velmora {

// What fails: the course list could not be read, the student page is not understood, the
// portal cannot be reached...; `course_title`: the course of an opening that failed.
std::string trouble_words(PortalStep step, ReadOutcome last, const std::string& course_title);
// The notice of an outage, told once: the portal errs (what), the assistant keeps trying.
std::string outage_words(ReadOutcome last, const std::string& trouble);
// The run gives up after `limit`: the portal unreachable for so many minutes, study stops.
std::string give_up_words(ReadOutcome last, const std::string& trouble, std::chrono::minutes limit);

}  // namespace velmora

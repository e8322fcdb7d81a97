#pragma once
// How a run ended, in the user's words (UTF-8), for the supervisor's rows and push notices.
// Apart from the run-end table: that header is read by the core too, whose texts are GBK.

#include <string>

#include "base/run_ends.h"

namespace velmora {

std::string run_end_words(RunEnd end);

}  // namespace velmora

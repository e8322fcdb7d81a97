#pragma once
// The status stream of a headless copy (--status json, schema 1) read back into the study
// state it was written from: the supervisor's rows render that state as the console does.

#include <optional>
#include <string>
#include <string_view>

#include "study/study_state.h"

namespace velmora {

struct StreamStatus {
    std::string state;  // the stream's state word ("studying")
    StudyState study;   // texts made GBK again, as the engine holds them
    std::string message;  // UTF-8, as written
    std::optional<int> exit_code;
    std::string exit_reason;
};

// One line of the stream; nullopt for a line that is not a schema-1 status object (a log
// line, a half-written one), which the caller keeps as text.
std::optional<StreamStatus> read_status_line(std::string_view line);

}  // namespace velmora

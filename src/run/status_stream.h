#pragma once
// The status stream of a headless run (--status json, schema 2): one JSON object a line with
// the whole study state, its notices as facts beside the message's words. The writer (the
// console) and the reader (the supervisor's rows) share this one codec, so that a row renders
// the state the copy's engine published.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "study/study_state.h"

namespace velmora {

struct StreamStatus {
    std::string state;    // the stream's state word ("studying"); see stream_state()
    StudyState study;     // texts GBK, as the engine holds them
    std::string account;  // UTF-8, as the user gave it
    std::string message;  // UTF-8
    size_t queue_size = 0;
    std::optional<int> exit_code;
    std::string exit_reason;
};

// The state word for a phase (schema 1): a page not understood is a wait for the portal, and
// a run with nothing left has ended; the typed phase is written beside it.
const char* stream_state(StudyPhase phase);

// The line for the status, without its end; `at`: its time, none for a line to compare
// (two statuses that differ only in time are the same).
std::string write_status_line(const StreamStatus& status,
                              std::optional<std::chrono::system_clock::time_point> at);

// One line of the stream; nullopt for a line that is not a schema-1 or -2 status object (a log
// line, a half-written one), which the caller keeps as text.
std::optional<StreamStatus> read_status_line(std::string_view line);

}  // namespace velmora

/*
 * Passes each line through printable, then to the installed sink, or to standard error with a
 * local time stamp while none is set. One mutex guards both replacing and running the sink, so
 * lines go out one at a time.
 */
#include "base/log.h"

#include "base/calendar.h"

#include "base/printable.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace velmora {
namespace {

// Built on first use, so logging works even during another file's static initialisation.
std::mutex& sink_mutex() {
    static std::mutex m;
    return m;
}

LogSink& current_sink() {
    static LogSink sink;
    return sink;
}

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::warning:
            return "warning";
        case LogLevel::error:
            return "error";
    }
    return "?";
}

}  // namespace

void set_log_sink(LogSink sink) {
    std::lock_guard lock(sink_mutex());
    current_sink() = std::move(sink);
}

void log_line(LogLevel level, std::string_view raw) {
    // Lines may quote the portal's texts; no control byte reaches a terminal or the journal.
    const std::string text = printable(raw);
    std::lock_guard lock(sink_mutex());
    // The sink runs with the mutex held: it must not log or replace the sink itself, as the mutex
    // is not recursive.
    if (current_sink()) {
        current_sink()(level, text);
        return;
    }
    const std::tm local =
        local_calendar(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "%s velmora %s: %.*s\n", stamp, level_name(level),
                 static_cast<int>(text.size()), text.data());
}

std::string address_for_log(std::string_view url) {
    // With neither mark present, cut is npos and the whole address is kept.
    auto cut = url.find_first_of("?#");
    return std::string(url.substr(0, cut));
}

}  // namespace velmora

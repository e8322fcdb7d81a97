#pragma once
// Process log of the core. Lines carry no page body, password, cipher text or cookie:
// callers pass only what a user may read (method, address without query, what failed).

#include <functional>
#include <string>
#include <string_view>

namespace velmora {

enum class LogLevel { debug, info, warning, error };

// Receives each finished line (UTF-8 is not guaranteed: core texts are GBK).
using LogSink = std::function<void(LogLevel, std::string_view)>;

// Replaces the sink; the default writes to standard error. Thread-safe.
void set_log_sink(LogSink sink);

void log_line(LogLevel level, std::string_view text);
inline void log_info(std::string_view text) {
    log_line(LogLevel::info, text);
}
inline void log_warning(std::string_view text) {
    log_line(LogLevel::warning, text);
}
inline void log_error(std::string_view text) {
    log_line(LogLevel::error, text);
}

// "http://host:port/path?query" -> "http://host:port/path": queries may carry ids or tokens.
std::string address_for_log(std::string_view url);

}  // namespace velmora

#pragma once
// The state of a study copy: a word of its status stream while it runs (starting …
// failed), or the supervisor's own for a copy not started, stopped or waiting to start again.
// Header-only, without Qt or words for the user: the supervisor's rows give its words
// (accounts/copy_words.h).

#include <array>
#include <optional>
#include <string_view>

namespace velmora {

enum class CopyState {
    not_started,
    stopped,  // by the user
    starting,
    logging_in,
    studying,
    waiting_for_portal,
    resting,
    stopped_by_rule,
    ended,
    failed,
    restarting,  // ended, and started again after a wait
};

struct CopyStateRow {
    CopyState state;
    std::string_view name;  // the status stream's word, or the supervisor's for its own states
};

inline constexpr std::array<CopyStateRow, 11> copy_states = {{
    {CopyState::not_started, "not_started"},
    {CopyState::stopped, "stopped"},
    {CopyState::starting, "starting"},
    {CopyState::logging_in, "logging_in"},
    {CopyState::studying, "studying"},
    {CopyState::waiting_for_portal, "waiting_for_portal"},
    {CopyState::resting, "resting"},
    {CopyState::stopped_by_rule, "stopped_by_rule"},
    {CopyState::ended, "ended"},
    {CopyState::failed, "failed"},
    {CopyState::restarting, "restarting"},
}};

constexpr std::string_view copy_state_name(CopyState state) {
    for (const auto& row : copy_states) {
        if (row.state == state) {
            return row.name;
        }
    }
    return copy_states[0].name;
}

// The state a word names; nullopt for a word this program does not know.
constexpr std::optional<CopyState> copy_state_of(std::string_view name) {
    for (const auto& row : copy_states) {
        if (row.name == name) {
            return row.state;
        }
    }
    return std::nullopt;
}

}  // namespace velmora

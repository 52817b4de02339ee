#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "platform/env.hpp"

namespace tessarin::config {

/// The variables by which AI coding agents mark the processes they run, with
/// the id of each agent, in the order they are searched.
extern const std::span<const std::pair<std::string_view, std::string_view>> AGENT_ENVIRONMENT;

/// The id of the agent that runs the program: the first marker that is set,
/// valid UTF-8, not blank and not exactly "0"; none without one.
std::optional<std::string_view> detect_agent(const platform::Environment& env = platform::environment());

/// Whether the terminal takes escape sequences: `TERM` is set, valid UTF-8,
/// not empty and not "dumb". Without a readable `TERM` the terminal is an
/// unknown one, which gets none.
bool terminal_supports_ansi(const platform::Environment& env = platform::environment());

}  // namespace tessarin::config

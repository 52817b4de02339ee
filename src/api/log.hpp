#pragma once

#include <functional>
#include <string_view>

namespace tessarin::api {

/// The log target of the API client's events.
inline constexpr std::string_view log_target = "tessarin::api";

/// Where the API client's debug lines go: `(target, line)`. The logging
/// set-up connects it; until then the lines are dropped. No line ever holds
/// a token.
using DebugSink = std::function<void(std::string_view target, std::string_view line)>;
void set_debug_sink(DebugSink sink);

/// Writes one debug line through the sink in force.
void log_debug(std::string_view line);
/// The same under another target ("tessarin::auth").
void log_debug(std::string_view target, std::string_view line);

}  // namespace tessarin::api

#pragma once
// Runs the claude-code harness's own program, which keeps that harness's
// user-scope servers, with a bounded wait.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvu/install_result.hpp"

namespace tessarin::platform {
class Clock;
}

namespace corvu {

/// How long the program may take.
inline constexpr std::chrono::seconds claude_time_limit{20};

/// Runs the program at `program` (a full path, as `find_on_path` gave it; it
/// is never looked up again) with `args`, each passed as one argument. None
/// when it ended with exit code 0; else `ClaudeTimeout` (killed at the limit)
/// or `ClaudeFailed` with "claude" and the arguments and what went wrong: the
/// system's text, or for an exit code the program's trimmed standard error.
/// The wait is measured and slept on `clock`.
std::optional<InstallNote> run_claude_cli(const std::filesystem::path& program, std::span<const std::string> args,
                                          tessarin::platform::Clock& clock);
std::optional<InstallNote> run_claude_cli(const std::filesystem::path& program, std::span<const std::string> args);

/// "claude" and `args` joined by single spaces, unquoted: what a note shows,
/// whatever the full path that is started.
std::string claude_command_text(std::span<const std::string> args);

/// "mcp", "remove", "--scope", "user" and the server's name.
std::vector<std::string> claude_remove_args(std::string_view server_name);

}  // namespace corvu

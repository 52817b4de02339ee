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
#include <variant>
#include <vector>

namespace tessarin::platform {
class Clock;
}

namespace corvu {

/// The program gave no answer within the limit and was killed.
struct ClaudeTimeout {
    std::uint64_t seconds = 0;
    bool operator==(const ClaudeTimeout&) const = default;
};

/// The program could not be started or waited for, or ended with a non-zero
/// exit code: `command` is "claude" and the arguments, `error` what went wrong
/// (for an exit code, the program's trimmed standard error).
struct ClaudeFailed {
    std::string command;
    std::string error;
    bool operator==(const ClaudeFailed&) const = default;
};

using ClaudeProblem = std::variant<ClaudeTimeout, ClaudeFailed>;

/// How long the program may take.
inline constexpr std::chrono::seconds claude_time_limit{20};

/// Runs the program at `program` (a full path, as `find_on_path` gave it; it
/// is never looked up again) with `args`, each passed as one argument. None
/// when it ended with exit code 0. The wait is measured and slept on `clock`.
std::optional<ClaudeProblem> run_claude_cli(const std::filesystem::path& program, std::span<const std::string> args,
                                            tessarin::platform::Clock& clock);
std::optional<ClaudeProblem> run_claude_cli(const std::filesystem::path& program, std::span<const std::string> args);

/// "mcp", "remove", "--scope", "user" and the server's name.
std::vector<std::string> claude_remove_args(std::string_view server_name);

}  // namespace corvu

#include "corvu/claude.hpp"

#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "platform/process_group.hpp"
#include "platform/utf8_text.hpp"

namespace corvu {

namespace platform = tessarin::platform;

std::string claude_command_text(std::span<const std::string> args) {
    std::string text = "claude";
    for (const auto& arg : args) text.append(" ").append(arg);
    return text;
}

namespace {

/// Keeps a note readable even when the program floods its standard error;
/// anything beyond is still read, so the program never blocks on the pipe.
constexpr std::size_t claude_kept_error_bytes = 1 << 20;

}  // namespace

std::optional<InstallNote> run_claude_cli(const std::filesystem::path& program, std::span<const std::string> args,
                                          platform::Clock& clock) {
    const std::string command = claude_command_text(args);
    std::vector<std::string> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(program.string());
    argv.insert(argv.end(), args.begin(), args.end());

    // In a group of its own, ended on every way out: what the program
    // starts never outlives its run, also when it is killed at the limit.
    auto child = platform::start_program(program.string(), argv, {.output = true, .errors = true}, {.new_group = true});
    if (!child) return InstallNote{InstallNote::ClaudeFailed{command, std::move(child.error())}};
    const platform::ProcessGroupEnd group_end(child->pid);

    // Standard output is read and dropped while waiting, so a program that
    // prints more than a pipe holds cannot stall until the limit.
    const platform::WaitLimits limits{.limit = claude_time_limit,
                                      .poll = std::chrono::milliseconds(20),
                                      .keep_output = 0,
                                      .keep_errors = claude_kept_error_bytes};
    auto run = platform::wait_bounded(*child, clock, limits);
    if (!run) return InstallNote{InstallNote::ClaudeFailed{command, std::move(run.error())}};
    if (!run->exit)
        return InstallNote{InstallNote::ClaudeTimeout{static_cast<std::uint64_t>(claude_time_limit.count())}};
    if (run->exit->success()) return std::nullopt;
    const std::string errors = platform::to_valid_utf8(run->errors, platform::Replacement::maximal_subpart);
    return InstallNote{InstallNote::ClaudeFailed{command, std::string(platform::trim_white_space(errors))}};
}

std::optional<InstallNote> run_claude_cli(const std::filesystem::path& program, std::span<const std::string> args) {
    return run_claude_cli(program, args, platform::real_clock());
}

std::vector<std::string> claude_remove_args(std::string_view server_name) {
    return {"mcp", "remove", "--scope", "user", std::string(server_name)};
}

}  // namespace corvu

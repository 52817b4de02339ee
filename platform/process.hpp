#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace tessarin::platform {

/// How a child program is started. It is always started directly (never
/// through a shell) and inherits no descriptor beyond the three standard ones.
struct ProcessOptions {
    /// Standard input, output and error on /dev/null instead of ours.
    bool null_stdio = false;
    /// In a session of its own, so our terminal's signals do not reach it.
    bool new_session = false;
};

/// How a child program ended.
struct ProcessExit {
    bool signaled = false;
    /// The exit status, or the signal's number when `signaled`.
    int code = 0;

    bool success() const { return !signaled && code == 0; }
    /// "exit status: N" or "signal: N".
    std::string describe() const;
};

/// Starts `argv[0]` (looked up on PATH when it has no slash) with the whole of
/// `argv` as its arguments. The error is the system's text for the failure.
std::expected<pid_t, std::string> start_process(std::span<const std::string> argv, const ProcessOptions& options = {});

/// A started child whose standard input is a pipe that we write.
struct ProcessWithInput {
    pid_t pid = 0;
    /// The pipe's writing end, close-on-exec; the caller closes it.
    int input = -1;
};

/// Starts `argv[0]` as `start_process` does, its standard input the reading
/// end of a new pipe and its standard output and error on /dev/null (a child
/// that forks a daemon must not keep our descriptors open).
std::expected<ProcessWithInput, std::string> start_process_with_input(std::span<const std::string> argv);

/// Writes all of `bytes` to the pipe `fd`, in as many writes as it takes. A
/// reader that went away is the system's EPIPE text, never a signal; a write
/// that takes nothing is "failed to write whole buffer".
std::expected<void, std::string> write_to_pipe(int fd, std::string_view bytes);

/// Waits without limit for a started child, through interruptions.
std::expected<ProcessExit, std::string> wait_process(pid_t pid);

/// A child whose standard output is a pipe that we read; its standard input
/// and error are /dev/null.
struct ProcessWithOutput {
    pid_t pid = -1;
    /// The pipe's reading end, non-blocking and closed on exec; the caller
    /// closes it.
    int output = -1;
};

/// `start_process` with the child's standard output on a pipe.
std::expected<ProcessWithOutput, std::string> start_piped_process(std::span<const std::string> argv);

/// How the child ended, without waiting: none while it still runs. A child
/// that ended is reaped by this call.
std::expected<std::optional<ProcessExit>, std::string> poll_process(pid_t pid);

/// Kills a started child (SIGKILL). The system's text when that fails.
std::expected<void, std::string> terminate_process(pid_t pid);

/// Reads what the non-blocking `fd` holds now, until it would block or ends,
/// appending to `kept` while it holds fewer than `keep` bytes and dropping
/// the rest, so a writer that talks a lot never blocks on a full pipe. True
/// once the writing end is closed; a read failure counts as that.
bool drain_pipe(int fd, std::string& kept, std::size_t keep);

/// `start_process`, then `wait_process`.
std::expected<ProcessExit, std::string> run_process(std::span<const std::string> argv,
                                                    const ProcessOptions& options = {});

}  // namespace tessarin::platform

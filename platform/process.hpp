#pragma once

#include <expected>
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
struct PipedProcess {
    pid_t pid = 0;
    /// The pipe's writing end, close-on-exec; the caller closes it.
    int input = -1;
};

/// Starts `argv[0]` as `start_process` does, its standard input the reading
/// end of a new pipe and its standard output and error on /dev/null (a child
/// that forks a daemon must not keep our descriptors open).
std::expected<PipedProcess, std::string> start_process_with_input(std::span<const std::string> argv);

/// Writes all of `bytes` to the pipe `fd`, in as many writes as it takes. A
/// reader that went away is the system's EPIPE text, never a signal; a write
/// that takes nothing is "failed to write whole buffer".
std::expected<void, std::string> write_to_pipe(int fd, std::string_view bytes);

/// Waits without limit for a started child, through interruptions.
std::expected<ProcessExit, std::string> wait_process(pid_t pid);

/// `start_process`, then `wait_process`.
std::expected<ProcessExit, std::string> run_process(std::span<const std::string> argv,
                                                    const ProcessOptions& options = {});

}  // namespace tessarin::platform

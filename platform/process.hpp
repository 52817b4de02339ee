#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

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

/// Waits without limit for a started child, through interruptions.
std::expected<ProcessExit, std::string> wait_process(pid_t pid);

/// A child whose standard output is a pipe that we read; its standard input
/// and error are /dev/null.
struct PipedProcess {
    pid_t pid = -1;
    /// The pipe's reading end, non-blocking and closed on exec; the caller
    /// closes it.
    int output = -1;
};

/// `start_process` with the child's standard output on a pipe.
std::expected<PipedProcess, std::string> start_piped_process(std::span<const std::string> argv);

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

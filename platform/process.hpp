#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/clock.hpp"

namespace tessarin::platform {

/// How a child program is started. It is always started directly (never
/// through a shell) and inherits no descriptor beyond the three standard ones.
struct ProcessOptions {
    /// Standard input, output and error on /dev/null instead of ours.
    bool null_stdio = false;
    /// In a session of its own, so our terminal's signals do not reach it.
    bool new_session = false;
    /// In a process group of its own whose id is the child's, so that
    /// `end_process_group` ends it together with whatever it started.
    bool new_group = false;
    /// Killed (SIGKILL) by the system when the thread that started it ends,
    /// also when this process is killed outright and can clean up nothing.
    /// Only the child itself: what it starts is not reached.
    bool end_with_parent = false;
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

/// A child whose standard output (and error, when asked) is a pipe that we
/// read; its standard input and whatever is not piped are /dev/null.
struct ProcessWithOutput {
    pid_t pid = -1;
    /// The pipes' reading ends, non-blocking and closed on exec, or -1 for a
    /// stream that is not piped; the caller closes them (`close_pipes`).
    int output = -1;
    int errors = -1;
};

/// Which of a child's output streams come back on pipes.
struct OutputPipes {
    bool output = true;
    bool errors = false;
};

/// `start_process` with the child's standard output on a pipe (its other
/// streams on /dev/null); of `options` only `new_group` and
/// `end_with_parent` count.
std::expected<ProcessWithOutput, std::string> start_piped_process(std::span<const std::string> argv,
                                                                  const ProcessOptions& options = {});

/// Starts the program at `program` itself, never looked up on PATH, with
/// `argv` as its arguments (`argv[0]` is what the child sees as its name).
/// Standard input is /dev/null; output and error are piped as `pipes` asks;
/// of `options` only `new_group` and `end_with_parent` count.
std::expected<ProcessWithOutput, std::string> start_program(const std::string& program,
                                                            std::span<const std::string> argv, OutputPipes pipes,
                                                            const ProcessOptions& options = {});

/// Closes the pipes of `child` that are open and marks them closed.
void close_pipes(ProcessWithOutput& child);

/// How the child ended, without waiting: none while it still runs. A child
/// that ended is reaped by this call.
std::expected<std::optional<ProcessExit>, std::string> poll_process(pid_t pid);

/// Kills a started child (SIGKILL). The system's text when that fails.
std::expected<void, std::string> terminate_process(pid_t pid);

/// Kills a started child (SIGKILL, which it cannot ignore) and waits until it
/// is gone, so that nothing is left running.
void kill_and_reap(pid_t pid);

/// Kills (SIGKILL) every process left in the group of a child started with
/// `new_group`, whose id is the child's. Safe once the child itself was
/// reaped: the system gives no new process that id while the group has a
/// member. A group already empty is no error.
void end_process_group(pid_t group) noexcept;

/// Reads what the non-blocking `fd` holds now, until it would block or ends,
/// appending to `kept` while it holds fewer than `keep` bytes and dropping
/// the rest, so a writer that talks a lot never blocks on a full pipe. True
/// once the writing end is closed; a read failure counts as that.
bool drain_pipe(int fd, std::string& kept, std::size_t keep);

/// The bounds of `wait_bounded`.
struct WaitLimits {
    /// The child is killed when it has not ended this long after the wait began.
    Clock::Duration limit{};
    /// How long to sleep between two checks.
    Clock::Duration poll{};
    /// Bytes of standard output and error to keep; the rest is read and dropped.
    std::size_t keep_output = 0;
    std::size_t keep_errors = 0;
};

/// What `wait_bounded` saw.
struct BoundedRun {
    /// None when the limit came first: the child was killed and reaped.
    std::optional<ProcessExit> exit;
    std::string output;
    std::string errors;
};

/// Waits for `child` on `clock`, reading its pipes between the checks so that
/// one writing more than a pipe holds never blocks. Once the child has ended,
/// what the pipes hold is taken without waiting for their end, which a
/// grandchild that inherited them may never give. A failed check kills and
/// reaps the child and is the system's text. The pipes are closed on return.
std::expected<BoundedRun, std::string> wait_bounded(ProcessWithOutput& child, Clock& clock, const WaitLimits& limits);

/// `start_process`, then `wait_process`.
std::expected<ProcessExit, std::string> run_process(std::span<const std::string> argv,
                                                    const ProcessOptions& options = {});

/// Makes every thread of this process allocate from the one heap of the main
/// thread. Called first thing in `main`, before any thread starts.
void use_one_heap() noexcept;

}  // namespace tessarin::platform

#include "platform/process.hpp"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessarin::platform {

namespace {

std::string system_text(int error) { return std::string(std::strerror(error)); }

/// Frees the spawn attributes and file actions on every path.
struct SpawnSetup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

std::string ProcessExit::describe() const { return (signaled ? "signal: " : "exit status: ") + std::to_string(code); }

namespace {

/// The C form of an argument list, valid while this lives.
struct ArgumentVector {
    std::vector<std::string> words;
    std::vector<char*> pointers;
    explicit ArgumentVector(std::span<const std::string> argv) : words(argv.begin(), argv.end()) {
        pointers.reserve(words.size() + 1);
        for (auto& word : words) pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
};

/// `stdin_pipe` and `stdout_pipe`: the ends of pipes to become the child's
/// stdin or stdout, or -1; with either, the other standard streams go to
/// /dev/null.
std::expected<pid_t, std::string> spawn(std::span<const std::string> argv, const ProcessOptions& options,
                                        int stdin_pipe, int stdout_pipe) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(system_text(ENOENT));
    ArgumentVector arguments(argv);

    SpawnSetup setup;
    int failed = 0;
    if (options.null_stdio || stdin_pipe >= 0 || stdout_pipe >= 0) {
        if (stdin_pipe >= 0)
            failed = ::posix_spawn_file_actions_adddup2(&setup.actions, stdin_pipe, 0);
        else
            failed = ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        if (failed == 0 && stdout_pipe >= 0)
            failed = ::posix_spawn_file_actions_adddup2(&setup.actions, stdout_pipe, 1);
        else if (failed == 0)
            failed = ::posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
        if (failed == 0) failed = ::posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // Descriptors opened without close-on-exec (by a library, say) stay ours.
    if (failed == 0) failed = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    if (failed == 0 && options.new_session) failed = ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSID);
    if (failed != 0) return std::unexpected(system_text(failed));

    pid_t pid = 0;
    failed = ::posix_spawnp(&pid, arguments.pointers[0], &setup.actions, &setup.attributes, arguments.pointers.data(),
                            environ);
    if (failed != 0) return std::unexpected(system_text(failed));
    return pid;
}

ProcessExit exit_of(int status) {
    if (WIFSIGNALED(status)) return ProcessExit{true, WTERMSIG(status)};
    if (WIFEXITED(status)) return ProcessExit{false, WEXITSTATUS(status)};
    return ProcessExit{false, status};
}

}  // namespace

std::expected<pid_t, std::string> start_process(std::span<const std::string> argv, const ProcessOptions& options) {
    return spawn(argv, options, -1, -1);
}

std::expected<ProcessWithOutput, std::string> start_piped_process(std::span<const std::string> argv) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    auto pid = spawn(argv, {}, -1, ends[1]);
    ::close(ends[1]);
    if (!pid || ::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
        const std::string why = pid ? system_text(errno) : pid.error();
        ::close(ends[0]);
        if (pid) {
            ::kill(*pid, SIGKILL);
            (void)wait_process(*pid);
        }
        return std::unexpected(why);
    }
    return ProcessWithOutput{*pid, ends[0]};
}

std::expected<ProcessWithInput, std::string> start_process_with_input(std::span<const std::string> argv) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    auto pid = spawn(argv, {}, ends[0], -1);
    ::close(ends[0]);
    if (!pid) {
        ::close(ends[1]);
        return std::unexpected(std::move(pid.error()));
    }
    return ProcessWithInput{*pid, ends[1]};
}

std::expected<void, std::string> write_to_pipe(int fd, std::string_view bytes) {
    // SIGPIPE is held back on this thread while writing, and one raised by
    // the write is taken before the old mask returns, so a reader that left
    // gives EPIPE whatever the process does with the signal.
    sigset_t pipe_signal;
    sigset_t old_mask;
    ::sigemptyset(&pipe_signal);
    ::sigaddset(&pipe_signal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    sigset_t pending;
    ::sigpending(&pending);
    const bool already_pending = ::sigismember(&pending, SIGPIPE) == 1;

    std::expected<void, std::string> result;
    while (!bytes.empty()) {
        const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
        if (wrote < 0) {
            if (errno == EINTR) continue;
            result = std::unexpected(system_text(errno));
            break;
        }
        if (wrote == 0) {
            result = std::unexpected(std::string("failed to write whole buffer"));
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    if (!already_pending) {
        const timespec none{};
        while (::sigtimedwait(&pipe_signal, nullptr, &none) < 0 && errno == EINTR) {}
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return result;
}

std::expected<std::optional<ProcessExit>, std::string> poll_process(pid_t pid) {
    int status = 0;
    for (;;) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == 0) return std::optional<ProcessExit>{};
        if (got == pid) return std::optional<ProcessExit>{exit_of(status)};
        if (errno != EINTR) return std::unexpected(system_text(errno));
    }
}

std::expected<void, std::string> terminate_process(pid_t pid) {
    if (::kill(pid, SIGKILL) != 0) return std::unexpected(system_text(errno));
    return {};
}

bool drain_pipe(int fd, std::string& kept, std::size_t keep) {
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const std::size_t room = kept.size() < keep ? keep - kept.size() : 0;
            kept.append(buffer, std::min(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (n == 0) return true;
        if (errno == EINTR) continue;
        return errno != EAGAIN && errno != EWOULDBLOCK;
    }
}

std::expected<ProcessExit, std::string> wait_process(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(system_text(errno));
    }
    return exit_of(status);
}

std::expected<ProcessExit, std::string> run_process(std::span<const std::string> argv, const ProcessOptions& options) {
    auto started = start_process(argv, options);
    if (!started) return std::unexpected(std::move(started.error()));
    return wait_process(*started);
}

}  // namespace tessarin::platform

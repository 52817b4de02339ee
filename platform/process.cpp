#include "platform/process.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#include <spawn.h>
#include <sys/wait.h>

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

}  // namespace

std::string ProcessExit::describe() const { return (signaled ? "signal: " : "exit status: ") + std::to_string(code); }

std::expected<pid_t, std::string> start_process(std::span<const std::string> argv, const ProcessOptions& options) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(system_text(ENOENT));
    ArgumentVector arguments(argv);

    SpawnSetup setup;
    int failed = 0;
    if (options.null_stdio) {
        failed = ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
        if (failed == 0) failed = ::posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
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

std::expected<PipedProcess, std::string> start_process_with_input(std::span<const std::string> argv) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(system_text(ENOENT));
    ArgumentVector arguments(argv);

    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    SpawnSetup setup;
    int failed = ::posix_spawn_file_actions_adddup2(&setup.actions, ends[0], 0);
    if (failed == 0) failed = ::posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    if (failed == 0) failed = ::posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
    if (failed == 0) failed = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    pid_t pid = 0;
    if (failed == 0)
        failed = ::posix_spawnp(&pid, arguments.pointers[0], &setup.actions, &setup.attributes,
                                arguments.pointers.data(), environ);
    ::close(ends[0]);
    if (failed != 0) {
        ::close(ends[1]);
        return std::unexpected(system_text(failed));
    }
    return PipedProcess{pid, ends[1]};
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

std::expected<ProcessExit, std::string> wait_process(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(system_text(errno));
    }
    if (WIFSIGNALED(status)) return ProcessExit{true, WTERMSIG(status)};
    if (WIFEXITED(status)) return ProcessExit{false, WEXITSTATUS(status)};
    return ProcessExit{false, status};
}

std::expected<ProcessExit, std::string> run_process(std::span<const std::string> argv, const ProcessOptions& options) {
    auto started = start_process(argv, options);
    if (!started) return std::unexpected(std::move(started.error()));
    return wait_process(*started);
}

}  // namespace tessarin::platform

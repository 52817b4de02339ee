#include "platform/process.hpp"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include <fcntl.h>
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

/// `stdout_pipe`: the writing end of a pipe to become the child's stdout
/// (stdin and stderr then go to /dev/null), or -1.
std::expected<pid_t, std::string> spawn(std::span<const std::string> argv, const ProcessOptions& options,
                                        int stdout_pipe) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(system_text(ENOENT));
    std::vector<std::string> words(argv.begin(), argv.end());
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (auto& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);

    SpawnSetup setup;
    int failed = 0;
    if (options.null_stdio || stdout_pipe >= 0) {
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
    failed = ::posix_spawnp(&pid, pointers[0], &setup.actions, &setup.attributes, pointers.data(), environ);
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
    return spawn(argv, options, -1);
}

std::expected<PipedProcess, std::string> start_piped_process(std::span<const std::string> argv) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    auto pid = spawn(argv, {}, ends[1]);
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
    return PipedProcess{*pid, ends[0]};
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

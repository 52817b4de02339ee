#include "platform/process.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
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

}  // namespace

std::string ProcessExit::describe() const { return (signaled ? "signal: " : "exit status: ") + std::to_string(code); }

std::expected<pid_t, std::string> start_process(std::span<const std::string> argv, const ProcessOptions& options) {
    if (argv.empty() || argv.front().empty()) return std::unexpected(system_text(ENOENT));
    std::vector<std::string> words(argv.begin(), argv.end());
    std::vector<char*> pointers;
    pointers.reserve(words.size() + 1);
    for (auto& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);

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
    failed = ::posix_spawnp(&pid, pointers[0], &setup.actions, &setup.attributes, pointers.data(), environ);
    if (failed != 0) return std::unexpected(system_text(failed));
    return pid;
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

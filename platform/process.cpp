#include "platform/process.hpp"

#include <cerrno>
#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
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

/// The ends of pipes to become the child's standard streams, or -1; with any
/// of them, the other standard streams go to /dev/null.
struct ChildStreams {
    int input = -1;
    int output = -1;
    int errors = -1;
    bool any() const { return input >= 0 || output >= 0 || errors >= 0; }
};

int redirect(posix_spawn_file_actions_t& actions, int pipe_end, int target, int null_mode) {
    if (pipe_end >= 0) return ::posix_spawn_file_actions_adddup2(&actions, pipe_end, target);
    return ::posix_spawn_file_actions_addopen(&actions, target, "/dev/null", null_mode, 0);
}

/// The signals we ignore for our own writes: a child takes their default
/// action again, as any program expects to start with.
sigset_t signals_set_to_default() {
    sigset_t ours;
    ::sigemptyset(&ours);
    ::sigaddset(&ours, SIGPIPE);
    ::sigaddset(&ours, SIGXFSZ);
    return ours;
}

/// Writes the system's error number to `report` and ends the forked child.
[[noreturn]] void report_and_exit(int report) {
    const int error = errno;
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

/// The forked child's part of `spawn_ending_with_parent`, up to the program:
/// system calls alone, as after a fork of a process with threads. A failure
/// is written to `report` as the system's error number.
[[noreturn]] void become_child(const char* program, char* const* argv, const ProcessOptions& options,
                               ChildStreams streams, bool search_path, pid_t parent, int report, const sigset_t& mask) {
    const auto fail = [report] { report_and_exit(report); };
    // Our handlers would act for us in the child (one removes our files):
    // every signal that is handled, or ignored by us alone, is put back.
    const sigset_t to_default = signals_set_to_default();
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_DFL) continue;
        if (action.sa_handler == SIG_IGN && ::sigismember(&to_default, signal) != 1) continue;
        action = {};
        action.sa_handler = SIG_DFL;
        ::sigaction(signal, &action, nullptr);
    }
    if (options.new_session ? ::setsid() < 0 : options.new_group && ::setpgid(0, 0) != 0) fail();
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
    // The parent may have gone before the line above: nobody would kill us then.
    if (::getppid() != parent) ::_exit(127);
    if (options.null_stdio || streams.any()) {
        const std::array<std::pair<int, int>, 3> targets{
            {{streams.input, O_RDONLY}, {streams.output, O_WRONLY}, {streams.errors, O_WRONLY}}};
        for (int target = 0; target < 3; ++target) {
            const auto [pipe_end, mode] = targets[static_cast<std::size_t>(target)];
            const int fd = pipe_end >= 0 ? pipe_end : ::open("/dev/null", mode);
            if (fd < 0) fail();
            // The pipe's end is close-on-exec; its copy at `target` must not be.
            if (fd == target ? ::fcntl(fd, F_SETFD, 0) != 0 : ::dup2(fd, target) < 0) fail();
            if (pipe_end < 0 && fd != target) ::close(fd);
        }
    }
    // Descriptors opened without close-on-exec (by a library, say) stay ours;
    // `report` closes itself when the program starts.
    ::close_range(3, static_cast<unsigned>(report) - 1, 0);
    ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (search_path)
        ::execvp(program, argv);
    else
        ::execv(program, argv);
    report_and_exit(report);
}

/// `spawn` by fork and exec, for a child that the system ends with the thread
/// that starts it (posix_spawn cannot ask that).
std::expected<pid_t, std::string> spawn_ending_with_parent(const char* program, ArgumentVector& arguments,
                                                           const ProcessOptions& options, ChildStreams streams,
                                                           bool search_path) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    // Above the standard streams, which the child puts in place first.
    int report = ends[1];
    if (report < 3) {
        report = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 3);
        ::close(ends[1]);
        if (report < 0) {
            const std::string why = system_text(errno);
            ::close(ends[0]);
            return std::unexpected(why);
        }
    }
    // No signal reaches the child before it has put our handlers away.
    sigset_t all;
    sigset_t mask;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &mask);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) become_child(program, arguments.pointers.data(), options, streams, search_path, parent, report, mask);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::close(report);
    if (pid < 0) {
        ::close(ends[0]);
        return std::unexpected(system_text(fork_error));
    }
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(ends[0], &error, sizeof error)) < 0 && errno == EINTR) {}
    ::close(ends[0]);
    if (got != static_cast<ssize_t>(sizeof error)) return pid;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return std::unexpected(system_text(error));
}

/// `search_path`: a program name without a slash is looked up on PATH.
std::expected<pid_t, std::string> spawn(const char* program, std::span<const std::string> argv,
                                        const ProcessOptions& options, ChildStreams streams, bool search_path) {
    if (argv.empty() || program == nullptr || *program == '\0') return std::unexpected(system_text(ENOENT));
    ArgumentVector arguments(argv);
    if (options.end_with_parent) return spawn_ending_with_parent(program, arguments, options, streams, search_path);

    SpawnSetup setup;
    int failed = 0;
    if (options.null_stdio || streams.any()) {
        failed = redirect(setup.actions, streams.input, 0, O_RDONLY);
        if (failed == 0) failed = redirect(setup.actions, streams.output, 1, O_WRONLY);
        if (failed == 0) failed = redirect(setup.actions, streams.errors, 2, O_WRONLY);
    }
    // Descriptors opened without close-on-exec (by a library, say) stay ours.
    if (failed == 0) failed = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    const sigset_t ours = signals_set_to_default();
    if (failed == 0) failed = ::posix_spawnattr_setsigdefault(&setup.attributes, &ours);
    short flags = POSIX_SPAWN_SETSIGDEF;
    if (options.new_session) flags |= POSIX_SPAWN_SETSID;
    if (options.new_group && !options.new_session) {
        flags |= POSIX_SPAWN_SETPGROUP;
        if (failed == 0) failed = ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    }
    if (failed == 0) failed = ::posix_spawnattr_setflags(&setup.attributes, flags);
    if (failed != 0) return std::unexpected(system_text(failed));

    pid_t pid = 0;
    const auto start = search_path ? ::posix_spawnp : ::posix_spawn;
    failed = start(&pid, program, &setup.actions, &setup.attributes, arguments.pointers.data(), environ);
    if (failed != 0) return std::unexpected(system_text(failed));
    return pid;
}

std::expected<pid_t, std::string> spawn_on_path(std::span<const std::string> argv, const ProcessOptions& options,
                                                ChildStreams streams) {
    if (argv.empty()) return std::unexpected(system_text(ENOENT));
    return spawn(argv.front().c_str(), argv, options, streams, true);
}

/// A pipe whose reading end is non-blocking; both ends close on exec.
std::expected<std::pair<int, int>, std::string> open_read_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    if (::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
        const std::string why = system_text(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return std::unexpected(why);
    }
    return std::pair{ends[0], ends[1]};
}

/// Starts a child with the asked output streams on pipes.
std::expected<ProcessWithOutput, std::string> spawn_piped(const char* program, std::span<const std::string> argv,
                                                          OutputPipes pipes, bool search_path,
                                                          const ProcessOptions& options = {}) {
    ProcessWithOutput child;
    ChildStreams streams;
    const auto fail = [&child, &streams](std::string why) {
        close_pipes(child);
        if (streams.output >= 0) ::close(streams.output);
        if (streams.errors >= 0) ::close(streams.errors);
        return std::unexpected(std::move(why));
    };
    if (pipes.output) {
        auto ends = open_read_pipe();
        if (!ends) return fail(std::move(ends.error()));
        std::tie(child.output, streams.output) = *ends;
    }
    if (pipes.errors) {
        auto ends = open_read_pipe();
        if (!ends) return fail(std::move(ends.error()));
        std::tie(child.errors, streams.errors) = *ends;
    }
    // With neither piped, the child's streams still go to /dev/null.
    auto pid = spawn(program, argv,
                     {.null_stdio = true, .new_group = options.new_group, .end_with_parent = options.end_with_parent},
                     streams, search_path);
    if (!pid) return fail(std::move(pid.error()));
    if (streams.output >= 0) ::close(streams.output);
    if (streams.errors >= 0) ::close(streams.errors);
    child.pid = *pid;
    return child;
}

ProcessExit exit_of(int status) {
    if (WIFSIGNALED(status)) return ProcessExit{true, WTERMSIG(status)};
    if (WIFEXITED(status)) return ProcessExit{false, WEXITSTATUS(status)};
    return ProcessExit{false, status};
}

}  // namespace

std::expected<pid_t, std::string> start_process(std::span<const std::string> argv, const ProcessOptions& options) {
    return spawn_on_path(argv, options, {});
}

std::expected<ProcessWithOutput, std::string> start_piped_process(std::span<const std::string> argv,
                                                                  const ProcessOptions& options) {
    if (argv.empty()) return std::unexpected(system_text(ENOENT));
    return spawn_piped(argv.front().c_str(), argv, {.output = true, .errors = false}, true, options);
}

std::expected<ProcessWithOutput, std::string> start_program(const std::string& program,
                                                            std::span<const std::string> argv, OutputPipes pipes,
                                                            const ProcessOptions& options) {
    return spawn_piped(program.c_str(), argv, pipes, false, options);
}

void close_pipes(ProcessWithOutput& child) {
    for (int* fd : {&child.output, &child.errors}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

std::expected<ProcessWithInput, std::string> start_process_with_input(std::span<const std::string> argv) {
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
    auto pid = spawn_on_path(argv, {}, {.input = ends[0]});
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

void kill_and_reap(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    (void)wait_process(pid);
}

void end_process_group(pid_t group) noexcept {
    // Never 0 or 1 or below: those would reach our own group or every process.
    if (group > 1) ::kill(-group, SIGKILL);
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

std::expected<BoundedRun, std::string> wait_bounded(ProcessWithOutput& child, Clock& clock, const WaitLimits& limits) {
    BoundedRun run;
    const auto drain = [&child, &run, &limits] {
        if (child.output >= 0) drain_pipe(child.output, run.output, limits.keep_output);
        if (child.errors >= 0) drain_pipe(child.errors, run.errors, limits.keep_errors);
    };
    const auto deadline = clock.now() + limits.limit;
    for (;;) {
        drain();
        auto polled = poll_process(child.pid);
        if (!polled) {
            kill_and_reap(child.pid);
            close_pipes(child);
            return std::unexpected(std::move(polled.error()));
        }
        if (*polled) {
            run.exit = *polled;
            break;
        }
        if (clock.now() >= deadline) {
            kill_and_reap(child.pid);
            close_pipes(child);
            return run;
        }
        clock.sleep_for(limits.poll);
    }
    drain();
    close_pipes(child);
    return run;
}

std::expected<ProcessExit, std::string> run_process(std::span<const std::string> argv, const ProcessOptions& options) {
    auto started = start_process(argv, options);
    if (!started) return std::unexpected(std::move(started.error()));
    return wait_process(*started);
}

// The program runs a thread or two besides the main one, and they take turns
// rather than allocate at once. A heap of their own would grow by mprotect
// calls (opening libcurl and starting OpenSSL make dozens), and each makes
// every core that has run one of our threads flush its address cache.
void use_one_heap() noexcept { ::mallopt(M_ARENA_MAX, 1); }

}  // namespace tessarin::platform

#include "platform/terminal_signals.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/echo.hpp"
#include "tests/support/needs.hpp"
#include "tests/term/pty.hpp"

namespace {

namespace platform = tessarin::platform;

// The write end of the pipe on which a child tells what its hooks did.
int told_fd = -1;

void tell(char c) noexcept { (void)!::write(told_fd, &c, 1); }
void give_back_for_test() noexcept { tell('g'); }
void take_again_for_test() noexcept { tell('t'); }
void earlier_handler(int) { tell('p'); }

[[noreturn]] void pause_forever() {
    while (true) ::pause();
}

/// A process of its own that hands the terminal over with the hooks above
/// (after `before`), tells "r", and then does `then`.
struct Child {
    pid_t pid = -1;
    int read_fd = -1;

    Child(const std::function<void()>& before, const std::function<void()>& then) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            told_fd = fds[1];
            // A group of its own whose parent is in another group of the
            // session: a stop of an orphaned group would be ignored.
            ::setpgid(0, 0);
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            before();
            if (!platform::hand_over_terminal_on_signals({give_back_for_test, take_again_for_test})) ::_exit(3);
            tell('r');
            then();
            ::_exit(0);
        }
        ::close(fds[1]);
        read_fd = fds[0];
    }
    ~Child() {
        if (read_fd >= 0) ::close(read_fd);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// The next `n` bytes told, or fewer when 5 s pass first.
    std::string told(std::size_t n) const {
        std::string got;
        while (got.size() < n) {
            pollfd p{read_fd, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0) break;
            char c;
            if (::read(read_fd, &c, 1) != 1) break;
            got.push_back(c);
        }
        return got;
    }
    /// Everything told until the child closed the pipe (it ended).
    std::string told_to_the_end() const {
        std::string got;
        char c;
        while (::read(read_fd, &c, 1) == 1) got.push_back(c);
        return got;
    }
    int wait(int options = 0) const {
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, options), pid);
        return status;
    }
};

TEST(TerminalHandover, EverySignalThatEndsTheProcessGivesTheTerminalBackAndStillEndsIt) {
    // The faults are left out: a sanitizer's handler reports them and exits.
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                             SIGTRAP, SIGSYS, SIGSTKFLT, SIGPWR, SIGIO, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(::strsignal(signal));
        const Child child([] {}, pause_forever);
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(child.told(1), "r");
        ASSERT_EQ(::kill(child.pid, signal), 0);
        const int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(child.told_to_the_end(), "g");
    }
}

TEST(TerminalHandover, AStopGivesItBackAndTheContinueTakesItAgainOnce) {
    struct Case {
        int stop;
        std::string after_continue;  // told from the stop until the continue is done
    };
    // SIGSTOP cannot be caught: only the continue can mend what it left.
    for (const Case& c : {Case{SIGTSTP, "gt"}, Case{SIGSTOP, "t"}}) {
        SCOPED_TRACE(::strsignal(c.stop));
        const Child child([] {}, pause_forever);
        ASSERT_GT(child.pid, 0);
        ASSERT_EQ(child.told(1), "r");
        ASSERT_EQ(::kill(child.pid, c.stop), 0);
        const int stopped = child.wait(WUNTRACED);
        ASSERT_TRUE(WIFSTOPPED(stopped)) << stopped;
        EXPECT_EQ(WSTOPSIG(stopped), c.stop);
        ASSERT_EQ(::kill(child.pid, SIGCONT), 0);
        EXPECT_EQ(child.told(c.after_continue.size()), c.after_continue);
        // Taken once: what follows is the end's own give-back alone.
        ASSERT_EQ(::kill(child.pid, SIGTERM), 0);
        const int ended = child.wait();
        EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM) << ended;
        EXPECT_EQ(child.told_to_the_end(), "g");
    }
}

TEST(TerminalHandover, AnEarlierHandlerHasItsTurnAndAnIgnoredSignalStaysIgnored) {
    const Child child(
        [] {
            struct sigaction action {};
            action.sa_handler = earlier_handler;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGUSR1, &action, nullptr);
            std::signal(SIGUSR2, SIG_IGN);
        },
        [] {
            ::raise(SIGUSR1);
            ::raise(SIGUSR2);
            tell('e');
        });
    ASSERT_GT(child.pid, 0);
    // The process lives on after the earlier handler: the terminal is taken again.
    EXPECT_EQ(child.told_to_the_end(), "rgpte");
    const int status = child.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TerminalHandover, OneHolderAtATimeAndTheDispositionsComeBack) {
    struct sigaction before {};
    ::sigaction(SIGUSR1, nullptr, &before);
    ASSERT_TRUE(platform::hand_over_terminal_on_signals({give_back_for_test, take_again_for_test}));
    EXPECT_FALSE(platform::hand_over_terminal_on_signals({give_back_for_test, take_again_for_test}));
    struct sigaction during {};
    ::sigaction(SIGUSR1, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
    platform::stop_handing_over_terminal();
    struct sigaction after {};
    ::sigaction(SIGUSR1, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    ASSERT_TRUE(platform::hand_over_terminal_on_signals({give_back_for_test, take_again_for_test}));
    platform::stop_handing_over_terminal();
}

bool echoes(int fd) {
    termios modes{};
    EXPECT_EQ(::tcgetattr(fd, &modes), 0);
    return (modes.c_lflag & ECHO) != 0;
}

/// Waits at most 5 s for the echo of `fd` to be `on`.
bool echo_becomes(int fd, bool on) {
    for (int i = 0; i < 5000; ++i) {
        if (echoes(fd) == on) return true;
        ::usleep(1000);
    }
    return false;
}

/// A child that hides the echo of the pty on its stdin and waits.
pid_t hiding_child(const tessarin::term::testing::Pty& pty) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    ::setpgid(0, 0);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::dup2(pty.follower, STDIN_FILENO);
    const platform::EchoOff hidden;
    if (!hidden.active()) ::_exit(3);
    pause_forever();
}

TEST(EchoOffSignals, EverySignalThatEndsTheProcessShowsTheEchoAgain) {
    const tessarin::term::testing::Pty pty;
    TESSARIN_NEEDS(pty.ok(), "no pseudo-terminal available");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU}) {
        SCOPED_TRACE(::strsignal(signal));
        ASSERT_TRUE(echoes(pty.follower));
        const pid_t child = hiding_child(pty);
        ASSERT_GT(child, 0);
        ASSERT_TRUE(echo_becomes(pty.follower, false));
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_TRUE(echoes(pty.follower));
    }
}

TEST(EchoOffSignals, AStopShowsTheEchoAndTheContinueHidesItAgain) {
    const tessarin::term::testing::Pty pty;
    TESSARIN_NEEDS(pty.ok(), "no pseudo-terminal available");
    const pid_t child = hiding_child(pty);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(echo_becomes(pty.follower, false));
    ASSERT_EQ(::kill(child, SIGTSTP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_TRUE(echoes(pty.follower));
    ASSERT_EQ(::kill(child, SIGCONT), 0);
    EXPECT_TRUE(echo_becomes(pty.follower, false));
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(echoes(pty.follower));
}

}  // namespace

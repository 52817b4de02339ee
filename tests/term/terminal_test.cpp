/*
 * Drives Terminal on a pseudo-terminal and compares the bytes it writes and the termios modes it
 * leaves behind. The first tests enter and leave within the test process; later ones fork a child
 * that enters and is then stopped, continued or killed by a signal. Output is read up to a marker
 * after a step, because bytes left unread would be taken for those of the next step. The size
 * tests cover the fallback to the environment, and a pipe stands in for a descriptor that is no
 * terminal.
 */
#include "term/terminal.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <exception>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/support/needs.hpp"
#include "tests/term/pty.hpp"

namespace tessarin::term {
namespace {

using testing::Pty;

// The direct writes to the follower below pass its length as the number 6, so text and number must
// change together.
constexpr const char* kMark = "<mark>";
// Mouse off, paste off, back to the main screen, cursor shown. The tests compare it byte for byte,
// so the order counts as well.
constexpr std::string_view kRestore = "\x1b[?1000l\x1b[?1006l\x1b[?2004l\x1b[?1049l\x1b[?25h";

// A failed read is reported but does not end the test here: gtest's ASSERT macros cannot be used
// in a function that returns a value.
termios modes_of(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

// Compared field by field, since the struct may hold padding that memcmp would see. The line
// speeds are not part of the comparison.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

/// What the terminal wrote since the last call.
std::string written(const Pty& pty, Terminal& terminal) {
    // The marker goes through the terminal's own output, so it lands behind what was written there
    // before. An empty result therefore means that nothing was written.
    EXPECT_TRUE(terminal.output().write(kMark));
    return pty.read_until(kMark);
}

// Serves as a handler the tests can recognise by its address.
void terminate_handler_for_test() { std::abort(); }

class TerminalModes : public ::testing::Test {
protected:
    void SetUp() override { TESSARIN_NEEDS(pty.ok(), "no pseudo-terminal available"); }
    Pty pty;
};

TEST_F(TerminalModes, EnterMakesRawModeAndLeavePutsTheSavedModesBackExactly) {
    termios before = modes_of(pty.follower);
    // Something of the user's own that raw mode would change and must survive.
    before.c_cc[VERASE] = 0x08;
    // The modes are read back after being set, because tcsetattr reports success even when it
    // could make only some of the changes.
    ASSERT_EQ(::tcsetattr(pty.follower, TCSANOW, &before), 0);
    before = modes_of(pty.follower);

    Terminal terminal(pty.follower, pty.follower);
    ASSERT_TRUE(terminal.enter());
    EXPECT_TRUE(terminal.entered());
    const termios raw = modes_of(pty.follower);
    // With these flags off, keys arrive byte by byte and unechoed, and Ctrl-C is input rather than
    // a signal.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(written(pty, terminal), "\x1b[?1049h");

    ASSERT_TRUE(terminal.enter());  // a second enter changes nothing
    EXPECT_EQ(written(pty, terminal), "");

    ASSERT_TRUE(terminal.set_bracketed_paste(true));
    ASSERT_TRUE(terminal.set_mouse_capture(true));
    EXPECT_EQ(written(pty, terminal), "\x1b[?2004h\x1b[?1000h\x1b[?1006h");
    ASSERT_TRUE(terminal.set_mouse_capture(false));
    ASSERT_TRUE(terminal.set_bracketed_paste(false));
    EXPECT_EQ(written(pty, terminal), "\x1b[?1000l\x1b[?1006l\x1b[?2004l");

    ASSERT_TRUE(terminal.leave());
    EXPECT_FALSE(terminal.entered());
    // The whole restore text is expected, although mouse and paste were already switched off
    // above.
    EXPECT_EQ(written(pty, terminal), kRestore);
    EXPECT_TRUE(same_modes(modes_of(pty.follower), before));

    ASSERT_TRUE(terminal.leave());  // a second leave is harmless
    EXPECT_EQ(written(pty, terminal), "");
    EXPECT_TRUE(same_modes(modes_of(pty.follower), before));
}

TEST_F(TerminalModes, CrashRestoreUsesTheSavedModesAndLeaveThenDoesNothing) {
    const termios before = modes_of(pty.follower);
    restore_after_crash();  // nothing entered: nothing written
    Terminal terminal(pty.follower, pty.follower);
    EXPECT_EQ(written(pty, terminal), "");

    ASSERT_TRUE(terminal.enter());
    EXPECT_EQ(written(pty, terminal), "\x1b[?1049h");
    restore_after_crash();
    // The leading 0x18 is the CAN control, which cancels an escape sequence cut off halfway.
    // Without it the terminal could take the start of the restore for the rest of that sequence.
    EXPECT_EQ(written(pty, terminal), "\x18" + std::string(kRestore));
    EXPECT_TRUE(same_modes(modes_of(pty.follower), before));
    // The restore above has used up the entered state, so neither a second restore nor the leave
    // writes anything.
    restore_after_crash();
    ASSERT_TRUE(terminal.leave());
    EXPECT_EQ(written(pty, terminal), "");
    EXPECT_TRUE(same_modes(modes_of(pty.follower), before));
}

TEST_F(TerminalModes, CrashHooksAreInPlaceOnlyWhileEntered) {
    // Keeps the handler that was there before the test, which the last line puts back for the
    // tests that follow.
    const auto own = std::set_terminate(terminate_handler_for_test);
    struct sigaction before {};
    ::sigaction(SIGTERM, nullptr, &before);
    {
        Terminal terminal(pty.follower, pty.follower);
        ASSERT_TRUE(terminal.enter());
        EXPECT_NE(std::get_terminate(), terminate_handler_for_test);
        struct sigaction during {};
        ::sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
        // The destructor leaves.
    }
    // Leaving must put back the handler found at enter, not the library's default one.
    EXPECT_EQ(std::get_terminate(), terminate_handler_for_test);
    struct sigaction after {};
    ::sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    std::set_terminate(own);
}

// A process of its own that enters the terminal on the pty, with paste and
// mouse on, and then does `then`; the test stops, continues and kills it.
pid_t entered_child(const Pty& pty, const std::function<void(Terminal&)>& then) {
    // Only the parent returns from here, with the child's id or, when fork fails, -1, which the
    // callers catch with ASSERT_GT. The child ends by _exit, so it does not run the test program's
    // own exit work a second time.
    const pid_t child = ::fork();
    if (child != 0) return child;
    // A group of its own, whose parent is in another group of the session: a
    // stop of an orphaned group would be ignored.
    ::setpgid(0, 0);
    // Some of the signals sent below, such as SIGQUIT, dump core by default; a limit of zero keeps
    // those files from being written.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    // _exit runs no destructors, so `then` must call leave itself if the terminal is to be given
    // back on a normal end.
    Terminal terminal(pty.follower, pty.follower);
    if (!terminal.enter() || !terminal.set_bracketed_paste(true) || !terminal.set_mouse_capture(true)) ::_exit(3);
    (void)terminal.output().write("<entered>");
    then(terminal);
    ::_exit(0);
}

TEST_F(TerminalModes, AStopGivesTheTerminalBackAndTheContinueTakesItAgainForAFullRepaint) {
    const termios before = modes_of(pty.follower);
    struct Case {
        const char* name;
        int stop;
        std::string at_stop;  // what the stop writes
    };
    // SIGSTOP cannot be caught: only the continue can mend what it left.
    for (const Case& c : {Case{"SIGTSTP", SIGTSTP, "\x18" + std::string(kRestore)}, Case{"SIGSTOP", SIGSTOP, ""}}) {
        SCOPED_TRACE(c.name);
        // The child polls until the continue has been noticed. "<lost>" then marks the end of what
        // the continue wrote, and the leave lets the parent compare the modes.
        const pid_t child = entered_child(pty, [](Terminal& terminal) {
            // At most 10 s, so that a fault fails the test rather than hangs it.
            for (int i = 0; !take_screen_lost(); ++i) {
                if (i == 10000) ::_exit(4);
                ::usleep(1000);
            }
            (void)terminal.output().write("<lost>");
            (void)terminal.leave();
        });
        ASSERT_GT(child, 0);
        // Waiting for this text makes sure that the child has entered before the signal goes out.
        ASSERT_EQ(pty.read_until("<entered>"), "\x1b[?1049h\x1b[?2004h\x1b[?1000h\x1b[?1006h");
        ASSERT_EQ(::kill(child, c.stop), 0);
        int status = 0;
        // WUNTRACED makes waitpid report a stopped child too; without it the call would wait for
        // an end that does not come.
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status));
        // The child must stop by the very signal it was sent, so a SIGTSTP may not show up as a
        // SIGSTOP.
        EXPECT_EQ(WSTOPSIG(status), c.stop);
        ASSERT_EQ(::write(pty.follower, kMark, 6), 6);
        EXPECT_EQ(pty.read_until(kMark), c.at_stop);
        if (c.stop == SIGTSTP) {
            EXPECT_TRUE(same_modes(modes_of(pty.follower), before));
        } else {
            // What a shell does when its job stops.
            ASSERT_EQ(::tcsetattr(pty.follower, TCSANOW, &before), 0);
        }
        ASSERT_EQ(::kill(child, SIGCONT), 0);
        // The modes, the screen, paste and mouse as they were, and a frame is due.
        EXPECT_EQ(pty.read_until("<lost>"), "\x1b[?1049h\x1b[?2004h\x1b[?1000h\x1b[?1006h");
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_TRUE(same_modes(modes_of(pty.follower), before));
        // The child's leave may still be unread (or read with "<lost>", in one
        // piece): the next case starts from an empty pty either way.
        ASSERT_EQ(::write(pty.follower, kMark, 6), 6);
        (void)pty.read_until(kMark);
    }
}

TEST_F(TerminalModes, EverySignalThatEndsTheProcessGivesTheTerminalBackFirst) {
    const termios before = modes_of(pty.follower);
    // SIGKILL is not in the list because a process cannot catch it, so nothing could be written
    // first.
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                             SIGTRAP, SIGSYS, SIGSTKFLT, SIGPWR, SIGRTMIN}) {
        SCOPED_TRACE(::strsignal(signal));
        const pid_t child = entered_child(pty, [](Terminal&) {
            while (true) ::pause();
        });
        ASSERT_GT(child, 0);
        ASSERT_EQ(pty.read_until("<entered>"), "\x1b[?1049h\x1b[?2004h\x1b[?1000h\x1b[?1006h");
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // It still ends by the signal, as its parent expects.
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        ASSERT_EQ(::write(pty.follower, kMark, 6), 6);
        EXPECT_EQ(pty.read_until(kMark), "\x18" + std::string(kRestore));
        EXPECT_TRUE(same_modes(modes_of(pty.follower), before));
    }
}

// The second terminal sits on another pty, so the refusal is about the process and not about the
// device. Once the first has left, the second may enter.
TEST_F(TerminalModes, OneEnteredTerminalAtATime) {
    Pty other;
    ASSERT_TRUE(other.ok());
    Terminal first(pty.follower, pty.follower);
    Terminal second(other.follower, other.follower);
    ASSERT_TRUE(first.enter());
    const auto refused = second.enter();
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, std::errc::device_or_resource_busy);
    ASSERT_TRUE(first.leave());
    ASSERT_TRUE(second.enter());
    ASSERT_TRUE(second.leave());
}

TEST_F(TerminalModes, SizeComesFromTheTerminal) {
    pty.resize(132, 43);
    Terminal terminal(pty.follower, pty.follower);
    EXPECT_EQ(terminal.size(), (Size{132, 43}));
}

// A reported 0 means that the side is unknown, and each side is settled by itself: 0x43 with
// COLUMNS=90 gives 90x43. Without a usable variable the width is 80 and the height 1.
TEST(DrawableSize, ASideTheTerminalDoesNotTellComesFromTheEnvironmentElseOnlyANoteFits) {
    struct Case {
        Size reported;
        const char* columns;  // nullptr: unset
        const char* lines;
        Size want;
    };
    // Blanks around a number are accepted, while "0", "wide" and "70000" count as no value.
    const Case cases[] = {
        {{132, 43}, "90", "20", {132, 43}},  // the terminal's own size wins
        {{0, 0}, "100", "30", {100, 30}},    {{0, 0}, " 100 ", "30", {100, 30}}, {{0, 43}, "90", nullptr, {90, 43}},
        {{0, 0}, nullptr, nullptr, {80, 1}}, {{0, 0}, "100", nullptr, {100, 1}}, {{0, 0}, nullptr, "30", {80, 1}},
        {{132, 0}, nullptr, "0", {132, 1}},  {{0, 0}, "wide", "70000", {80, 1}},
    };
    for (const Case& c : cases) {
        platform::FakeEnvironment env;
        if (c.columns != nullptr) env.set("COLUMNS", c.columns);
        if (c.lines != nullptr) env.set("LINES", c.lines);
        EXPECT_EQ(drawable_size(c.reported, env), c.want)
            << c.reported.columns << "x" << c.reported.rows << " " << (c.columns ? c.columns : "-") << " "
            << (c.lines ? c.lines : "-");
    }
}

TEST(TerminalWithoutTty, EnterAndSizeFailWithAnErrorAndInstallNothing) {
    // A pipe has valid descriptors but no terminal modes, so the mode call fails with ENOTTY, the
    // error code expected below.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const auto own = std::set_terminate(terminate_handler_for_test);
    Terminal terminal(fds[0], fds[1]);
    const auto entered = terminal.enter();
    ASSERT_FALSE(entered);
    EXPECT_EQ(entered.error().operation, "raw mode");
    EXPECT_EQ(entered.error().code, std::errc::inappropriate_io_control_operation);
    EXPECT_FALSE(terminal.entered());
    EXPECT_EQ(std::get_terminate(), terminate_handler_for_test);
    const auto size = terminal.size();
    ASSERT_FALSE(size);
    // Finding the prefix at position 0 checks the start of the message only, since the rest is the
    // system's wording.
    EXPECT_EQ(size.error().message().rfind("window size: ", 0), 0u) << size.error().message();
    std::set_terminate(own);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace tessarin::term

/*
 * Runs real child processes and checks how they start, what they inherit and how their end is
 * reported. Most children are small sh scripts that inspect their own state through /proc and
 * answer with an exit status, which the test reads from the result. The first half uses
 * run_process, which starts a child and waits for it; the later tests pair start_program with
 * wait_bounded, which also collects output and enforces a time limit. Several tests clean up
 * processes or signal actions before they assert, because a failed ASSERT returns at once.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.hpp"
#include "tests/support/child_watch.hpp"

namespace {

using tessarin::platform::ProcessOptions;
using tessarin::platform::run_process;
namespace platform = tessarin::platform;

std::vector<std::string> shell(const std::string& script) { return {"sh", "-c", script}; }

TEST(Process, ReportsHowTheChildEnded) {
    struct Case {
        std::vector<std::string> argv;
        bool ok;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{"true"}, true, "exit status: 0"},
        {shell("exit 3"), false, "exit status: 3"},
        {shell("kill -9 $$"), false, "signal: 9"},
    };
    for (const auto& c : cases) {
        // A child that ran gives a value even when it failed; the error side is for children that
        // could not be started. So exit 3 and the shell's SIGKILL of itself both pass the ASSERT
        // and differ only in success() and describe().
        const auto ended = run_process(c.argv);
        ASSERT_TRUE(ended) << c.argv.back() << ": " << ended.error();
        EXPECT_EQ(ended->success(), c.ok) << c.argv.back();
        EXPECT_EQ(ended->describe(), c.text) << c.argv.back();
    }
}

TEST(Process, AMissingProgramIsTheSystemsError) {
    for (const bool end_with_parent : {false, true}) {
        const ProcessOptions options{.end_with_parent = end_with_parent};
        EXPECT_EQ(run_process(std::vector<std::string>{"tessarin-no-such-program"}, options).error(),
                  "No such file or directory");
        EXPECT_EQ(run_process(std::vector<std::string>{"/no/such/program"}, options).error(),
                  "No such file or directory");
        // An empty argv names no program, so it must fail too, in both ways of starting.
        EXPECT_FALSE(run_process(std::vector<std::string>{}, options));
    }
}

TEST(Process, ArgumentsReachTheChildAsTheyAreWithoutAShell) {
    const auto out = std::filesystem::temp_directory_path() / ("tessarin-process-" + std::to_string(::getpid()));
    // A second round of shell parsing would split this word, run the echo or trip over the quotes.
    // In the script "$1" is expanded inside quotes and not parsed again. The second "sh" in argv
    // fills $0, which makes the word $1 and the path $2.
    const std::string word = "a b;$(echo x)'\"";
    const auto ended =
        run_process(std::vector<std::string>{"sh", "-c", "printf %s \"$1\" > \"$2\"", "sh", word, out.string()});
    ASSERT_TRUE(ended && ended->success());
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, word);
    std::filesystem::remove(out);
}

// Both ways of starting a child: a child that ends with its parent is forked.
TEST(Process, TheChildInheritsNoFurtherDescriptorAndCanHaveNullStdioAndItsOwnSessionOrGroup) {
    for (const bool end_with_parent : {false, true}) {
        SCOPED_TRACE(end_with_parent);
        const int leaked = ::open("/dev/null", O_RDONLY);  // no close-on-exec
        // Descriptors 0 to 2 are the standard streams, which a child does have, so the check below
        // needs a higher number.
        ASSERT_GE(leaked, 3);
        const std::string fd = std::to_string(leaked);
        const ProcessOptions plain{.end_with_parent = end_with_parent};
        EXPECT_TRUE(run_process(shell("[ ! -e /proc/self/fd/" + fd + " ]"), plain)->success());
        ::close(leaked);

        const ProcessOptions quiet{.null_stdio = true, .end_with_parent = end_with_parent};
        EXPECT_TRUE(run_process(shell("[ \"$(readlink /proc/$$/fd/1)\" = /dev/null ] && "
                                      "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ]"),
                                quiet)
                        ->success());

        // Fields 5 and 6 of /proc/PID/stat are the group and the session.
        const std::string own_session = "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ]";
        // A leader's group or session id equals its own pid, which both scripts compare. $$ stays
        // the pid of the main shell inside $(...), and cutting at blanks works because the command
        // name in field 2, (sh), has none.
        const std::string own_group = "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ]";
        const ProcessOptions alone{.new_session = true, .end_with_parent = end_with_parent};
        const ProcessOptions grouped{.new_group = true, .end_with_parent = end_with_parent};
        EXPECT_TRUE(run_process(shell(own_session), alone)->success());
        // Without the option the child stays in the test's session, led by another process. This
        // shows that the script can fail, so its success above means something.
        EXPECT_FALSE(run_process(shell(own_session), plain)->success());
        EXPECT_TRUE(run_process(shell(own_group), grouped)->success());
        EXPECT_FALSE(run_process(shell(own_group), plain)->success());
    }
}

// A child that must never outlive us: the system ends it when we are killed
// outright, with no chance to clean up.
TEST(Process, AChildStartedToEndWithItsParentEndsWhenTheParentIsKilled) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        const auto child = platform::start_process(std::vector<std::string>{"sleep", "1000"},
                                                   {.null_stdio = true, .end_with_parent = true});
        // 0 stands for a failed start, so the reader still gets a full message instead of waiting
        // on a parent that sleeps forever.
        const pid_t pid = child ? *child : 0;
        (void)!::write(ends[1], &pid, sizeof pid);
        // The forked copy must neither return into the test framework nor end by itself: the
        // SIGKILL has to be what ends it.
        for (;;) ::pause();
    }
    ::close(ends[1]);
    pid_t child = 0;
    // Blocks until the pid arrives, so the parent is not killed before it has started the child.
    // With our write end closed, a parent that dies early gives 0 here instead of a hang.
    const ssize_t got = ::read(ends[0], &child, sizeof child);
    ::close(ends[0]);
    ::kill(parent, SIGKILL);
    ::waitpid(parent, nullptr, 0);
    // Checked only after the parent is killed and reaped, so a failure leaves no paused process
    // behind.
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof child));
    ASSERT_GT(child, 0);
    EXPECT_TRUE(tessarin::testing_support::process_gone(child));
    ::kill(child, SIGKILL);
}

// We ignore SIGPIPE and SIGXFSZ for our own writes; a child starts with both
// at their default action again, as every program expects.
TEST(Process, TheChildGetsTheDefaultActionOfTheSignalsWeIgnore) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_pipe = {};
    struct sigaction old_size = {};
    ::sigaction(SIGPIPE, &ignore, &old_pipe);
    ::sigaction(SIGXFSZ, &ignore, &old_size);
    // SigIgn is the child's mask of ignored signals in hex; bit N-1 is signal N.
    const std::string bits = std::to_string((1L << (SIGPIPE - 1)) | (1L << (SIGXFSZ - 1)));
    // With the usual Linux numbers, SIGPIPE 13 and SIGXFSZ 25, bits is 4096 + 16777216 = 16781312.
    // The script reads the mask as hex and succeeds when neither bit is set.
    const auto defaults =
        shell("m=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status); [ $(( 0x$m & " + bits + " )) -eq 0 ]");
    const ProcessOptions ways[] = {{}, {.new_session = true}, {.end_with_parent = true}};
    // Results are gathered first and judged once the old actions are back; a failed ASSERT in
    // between would leave both signals ignored for later tests.
    std::vector<std::expected<platform::ProcessExit, std::string>> ended;
    for (const auto& way : ways) ended.push_back(run_process(defaults, way));
    ::sigaction(SIGPIPE, &old_pipe, nullptr);
    ::sigaction(SIGXFSZ, &old_size, nullptr);
    for (const auto& one : ended) {
        ASSERT_TRUE(one) << one.error();
        EXPECT_TRUE(one->success()) << one->describe();
    }
}

/// True when this process has no child left, ended or running.
bool process_no_child_left() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// keep bounds the bytes kept of each stream, not what the child may write.
platform::WaitLimits process_test_limits(std::size_t keep) {
    return {.limit = std::chrono::seconds(30),
            .poll = std::chrono::milliseconds(5),
            .keep_output = keep,
            .keep_errors = keep};
}

TEST(ProcessStartProgram, RunsThePathItselfWithThePipesAsked) {
    struct Case {
        platform::OutputPipes pipes;
        std::string output;
        std::string errors;
    };
    const std::vector<Case> cases = {
        {{.output = true, .errors = true}, "out", "err"},
        {{.output = true, .errors = false}, "out", ""},
        {{.output = false, .errors = true}, "", "err"},
        {{.output = false, .errors = false}, "", ""},
    };
    for (const auto& c : cases) {
        // Status 9 tells a stdin other than /dev/null apart from the expected 4.
        const std::vector<std::string> argv{
            "sh", "-c", "[ \"$(readlink /proc/$$/fd/0)\" = /dev/null ] || exit 9; printf out; printf err >&2; exit 4"};
        auto child = platform::start_program("/bin/sh", argv, c.pipes);
        ASSERT_TRUE(child) << child.error();
        EXPECT_EQ(child->output >= 0, c.pipes.output);
        EXPECT_EQ(child->errors >= 0, c.pipes.errors);
        auto run = platform::wait_bounded(*child, platform::real_clock(), process_test_limits(100));
        ASSERT_TRUE(run) << run.error();
        ASSERT_TRUE(run->exit);
        EXPECT_EQ(run->exit->describe(), "exit status: 4");
        EXPECT_EQ(run->output, c.output);
        EXPECT_EQ(run->errors, c.errors);
        // The wait resets both fields to -1, so the caller must not use the descriptors
        // afterwards.
        EXPECT_EQ(child->output, -1);
        EXPECT_EQ(child->errors, -1);
    }
    // A child left unreaped by one of the four runs would make waitpid return something other than
    // ECHILD.
    EXPECT_TRUE(process_no_child_left());
}

TEST(ProcessStartProgram, ABareNameIsNotLookedUpOnPath) {
    const std::vector<std::string> argv{"sh", "-c", "exit 0"};
    const auto child = platform::start_program("sh", argv, {});
    // "sh" in the current folder, which holds no such file.
    ASSERT_FALSE(child);
    EXPECT_EQ(child.error(), "No such file or directory");
}

TEST(ProcessWaitBounded, ReadsWhileWaitingSoThatALargeWriterEnds) {
    // 204800 bytes exceed the usual 65536 of a Linux pipe, so the child blocks in its write unless
    // both pipes are drained while it runs. Only 1000 bytes of each are kept.
    const std::vector<std::string> argv{"sh", "-c", "head -c 204800 /dev/zero; head -c 204800 /dev/zero >&2"};
    auto child = platform::start_program("/bin/sh", argv, {.output = true, .errors = true});
    ASSERT_TRUE(child);
    auto run = platform::wait_bounded(*child, platform::real_clock(), process_test_limits(1000));
    ASSERT_TRUE(run && run->exit);
    EXPECT_TRUE(run->exit->success());
    EXPECT_EQ(run->output.size(), 1000u);
    EXPECT_EQ(run->errors.size(), 1000u);
}

TEST(ProcessWaitBounded, AChildPastTheLimitIsKilledAndReaped) {
    // With exec the sleep takes over the shell's pid, so killing the child leaves no sleep behind.
    const std::vector<std::string> argv{"sh", "-c", "exec sleep 600"};
    auto child = platform::start_program("/bin/sh", argv, {.output = true, .errors = true});
    ASSERT_TRUE(child);
    platform::ManualClock clock;
    const auto began = clock.now();
    auto run = platform::wait_bounded(*child, clock,
                                      {.limit = std::chrono::seconds(20), .poll = std::chrono::milliseconds(20)});
    ASSERT_TRUE(run);
    // Running into the limit is not an error: the result is there, but its exit is empty.
    EXPECT_FALSE(run->exit);
    EXPECT_GE(clock.now() - began, std::chrono::seconds(20));
    // The limit is noticed at a poll, so the clock may pass 20 s by up to one step of 20 ms.
    EXPECT_LE(clock.now() - began, std::chrono::seconds(20) + std::chrono::milliseconds(20));
    EXPECT_TRUE(process_no_child_left());
}

TEST(ProcessWaitBounded, AGrandchildHoldingThePipesDoesNotHoldTheWait) {
    const auto pid_file =
        std::filesystem::temp_directory_path() / ("tessarin-grandchild-" + std::to_string(::getpid()));
    // The background sleep inherits the write ends of both pipes, so they reach no end of file
    // when the shell exits. Its pid goes to the file for the cleanup below.
    const std::vector<std::string> argv{"sh", "-c", "sleep 600 & echo $! > \"$1\"; printf done", "sh",
                                        pid_file.string()};
    auto child = platform::start_program("/bin/sh", argv, {.output = true, .errors = true});
    ASSERT_TRUE(child);
    const auto began = std::chrono::steady_clock::now();
    auto run = platform::wait_bounded(*child, platform::real_clock(), process_test_limits(100));
    const auto took = std::chrono::steady_clock::now() - began;
    std::ifstream in(pid_file);
    pid_t grandchild = 0;
    in >> grandchild;
    // Done before the assertions, so that a failure does not leave the sleep running; the check
    // keeps a missing pid, read as 0, from signalling our own process group.
    if (grandchild > 0) ::kill(grandchild, SIGKILL);
    std::filesystem::remove(pid_file);
    ASSERT_TRUE(run && run->exit);
    EXPECT_TRUE(run->exit->success());
    EXPECT_EQ(run->output, "done");
    // Well under both the 30 s limit and the 600 s sleep, so the wait must have ended with the
    // child itself.
    EXPECT_LT(took, std::chrono::seconds(10));
}

}  // namespace

/*
 * Runs run_claude_cli against small shell scripts that play the `claude` program and checks the
 * note it returns, nullopt meaning success. Each script is written into a scratch folder and found
 * through the same PATH search as a real program. Time limits are tested on a manual clock, so
 * twenty seconds pass without being waited for. Several tests also check what is left behind: no
 * unreaped child of the test process, and no background process the script had started.
 */
#include "corvu/claude.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "corvu/harnesses.hpp"
#include "platform/clock.hpp"
#include "tests/corvu/scratch_folder.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;

/// A folder standing for PATH that holds one fake `claude` script.
struct FakeClaude {
    testing::ScratchFolder scratch;

    // Writes the script, makes it executable and returns the path the search finds. value() throws
    // if nothing is found, so a broken setup can't pass for a runner failure.
    fs::path install(const std::string& body) const {
        const auto bin = scratch.folder("bin");
        const auto script = bin / "claude";
        // The stream is a temporary, closed at the end of this statement. The script is thus
        // flushed and no longer open for writing when it is executed.
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
        const std::vector<fs::path> dirs{bin};
        return find_on_path(dirs, "claude").value();
    }
};

// With WNOHANG, waitpid gives 0 for a running child and a pid for a zombie. Only -1 with ECHILD
// means there are no children at all.
bool claude_runner_left_no_child() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// The space in the last argument shows whether it is passed on whole or split as a shell would.
const std::vector<std::string> claude_add_args{"mcp", "add", "--scope", "user", "tessarin", "https://x.test/a b"};

TEST(ClaudeRunner, TheProgramsEndBecomesTheNote) {
    struct Case {
        const char* name;
        std::string script;
        std::optional<InstallNote> expected;
    };
    // The note joins the arguments with plain spaces and adds no quotes, even around the one that
    // holds a space.
    const std::string command = "claude mcp add --scope user tessarin https://x.test/a b";
    // The byte \377 isn't valid UTF-8 and comes back as U+FFFD, the bytes EF BF BD. The large row
    // writes 204800 bytes to each stream, more than a Linux pipe holds by default (65536), so a
    // runner that didn't drain both would hang.
    const std::vector<Case> cases = {
        {"success with output", "echo registered; echo warn >&2; exit 0", std::nullopt},
        {"stderr trimmed", "echo out; printf '\\n  no such server \\n\\n' >&2; exit 1",
         InstallNote{InstallNote::ClaudeFailed{command, "no such server"}}},
        {"empty stderr", "exit 1", InstallNote{InstallNote::ClaudeFailed{command, ""}}},
        {"not UTF-8", "printf 'bad \\377 byte' >&2; exit 2",
         InstallNote{InstallNote::ClaudeFailed{command, "bad \xEF\xBF\xBD byte"}}},
        {"killed", "kill -9 $$", InstallNote{InstallNote::ClaudeFailed{command, ""}}},
        {"large output", "head -c 204800 /dev/zero; head -c 204800 /dev/zero >&2; exit 0", std::nullopt},
    };
    for (const auto& c : cases) {
        FakeClaude fake;
        const auto got = run_claude_cli(fake.install(c.script), claude_add_args);
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_TRUE(claude_runner_left_no_child()) << c.name;
    }
}

TEST(ClaudeRunner, ArgumentsArriveOneByOne) {
    FakeClaude fake;
    const auto seen = fake.scratch.path() / "seen";
    // Brackets around each argument make the borders visible: a split last argument would print as
    // two pairs.
    const auto program = fake.install("for a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + seen.string() + "'");
    ASSERT_EQ(run_claude_cli(program, claude_add_args), std::nullopt);
    std::ifstream in(seen);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "[mcp][add][--scope][user][tessarin][https://x.test/a b]");
}

// Failure to start is reported in the same note as a failed run, with the system's error text in
// place of stderr.
TEST(ClaudeRunner, AProgramThatCannotStartFailsAtOnce) {
    testing::ScratchFolder scratch;
    const auto args = claude_remove_args("tessarin");
    EXPECT_EQ(run_claude_cli(scratch.path() / "missing" / "claude", args),
              std::optional<InstallNote>(InstallNote{
                  InstallNote::ClaudeFailed{"claude mcp remove --scope user tessarin", "No such file or directory"}}));
    // A file without an execute bit.
    EXPECT_EQ(run_claude_cli(scratch.file("claude"), args),
              std::optional<InstallNote>(InstallNote{
                  InstallNote::ClaudeFailed{"claude mcp remove --scope user tessarin", "Permission denied"}}));
}

TEST(ClaudeRunner, AProgramThatNeverEndsIsKilledAtTheLimit) {
    FakeClaude fake;
    tessarin::platform::ManualClock clock;
    const auto began = clock.now();
    // exec replaces the shell, so the process that is killed is the sleep itself.
    const auto got = run_claude_cli(fake.install("exec sleep 600"), claude_add_args, clock);
    EXPECT_EQ(got, std::optional<InstallNote>(InstallNote{InstallNote::ClaudeTimeout{20}}));
    EXPECT_GE(clock.now() - began, std::chrono::seconds(20));
    // The run may overshoot the limit by less than 40 ms on the manual clock, which bounds the
    // step it waits in.
    EXPECT_LT(clock.now() - began, std::chrono::seconds(20) + std::chrono::milliseconds(40));
    EXPECT_TRUE(claude_runner_left_no_child());
}

TEST(ClaudeRunner, ABackgroundChildHoldingThePipesDoesNotHoldTheRun) {
    FakeClaude fake;
    const auto pid_file = fake.scratch.path() / "daemon.pid";
    // The background sleep inherits both output streams, so end of file wouldn't come for 600
    // seconds. The run has to finish on the script's own exit and still report the stderr text
    // already written.
    const auto program = fake.install("sleep 600 & echo $! > '" + pid_file.string() + "'; echo started >&2; exit 3");
    // Real time is measured here, because the run uses its default clock.
    const auto began = std::chrono::steady_clock::now();
    const auto got = run_claude_cli(program, claude_add_args);
    const auto took = std::chrono::steady_clock::now() - began;
    std::ifstream in(pid_file);
    pid_t daemon = 0;
    in >> daemon;
    // A pid of 0 would signal the test's own process group, so an unread pid file must not reach
    // kill.
    if (daemon > 0) ::kill(daemon, SIGKILL);
    EXPECT_EQ(got, std::optional<InstallNote>(InstallNote{InstallNote::ClaudeFailed{
                       "claude mcp add --scope user tessarin https://x.test/a b", "started"}}));
    EXPECT_LT(took, std::chrono::seconds(10));
}

/// Whether `pid` has ended: gone, or a zombie its new parent has not reaped.
/// The kill is sent before the run returns; it lands soon after.
bool claude_runner_ended(pid_t pid) {
    // Up to 400 looks 5 ms apart, about two seconds in all.
    for (int i = 0; i < 400; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string fields;
        // No readable line means the process entry is gone.
        if (!std::getline(stat, fields)) return true;
        // The name in parentheses may itself hold spaces or a ')', so the last one is searched
        // for. In "123 (sleep) Z 1" it is at index 10 and the state letter at 12.
        const auto state = fields.rfind(')');
        if (state != std::string::npos && state + 2 < fields.size() && fields[state + 2] == 'Z') return true;
        ::usleep(5000);
    }
    return false;
}

/// A manual clock that stands still until `file` holds something: the time
/// limit cannot come before the program has done what a test waits for.
class ClockAfterFile final : public tessarin::platform::Clock {
public:
    explicit ClockAfterFile(fs::path file) : file_(std::move(file)) {}
    TimePoint now() const override { return clock_.now(); }
    // Before the file has content, real time passes in 1 ms naps while the manual clock stays put.
    void sleep_for(Duration duration) override {
        std::error_code error;
        const auto size = fs::file_size(file_, error);
        // The shell creates the file before echo fills it, so existence alone would be too early.
        if (!error && size > 0) {
            clock_.sleep_for(duration);
        } else {
            ::usleep(1000);
        }
    }

private:
    fs::path file_;
    tessarin::platform::ManualClock clock_;
};

// The background child sends its output to /dev/null, so it holds no pipe and must be ended for
// its own sake, whether the script succeeds, fails or is killed.
TEST(ClaudeRunner, WhatTheProgramStartedEndsWithItOnEveryWayOut) {
    struct Case {
        const char* name;
        const char* end;  // how the program ends after starting a background child
    };
    const std::vector<Case> cases = {
        {"success", "exit 0"},
        {"failure", "echo no >&2; exit 3"},
        {"killed at the time limit", "exec sleep 600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClaude fake;
        const auto pid_file = fake.scratch.path() / "child.pid";
        const auto program =
            fake.install("sleep 600 >/dev/null 2>&1 & echo $! > '" + pid_file.string() + "'; " + c.end);
        ClockAfterFile clock(pid_file);
        (void)run_claude_cli(program, claude_add_args, clock);
        std::ifstream in(pid_file);
        pid_t child = 0;
        in >> child;
        // Also guards the kill below, since pid 0 would mean the test's own process group.
        ASSERT_GT(child, 0);
        EXPECT_TRUE(claude_runner_ended(child));
        ::kill(child, SIGKILL);
        EXPECT_TRUE(claude_runner_left_no_child());
    }
}

TEST(ClaudeRunner, RemoveArguments) {
    EXPECT_EQ(claude_remove_args("tessarin"),
              (std::vector<std::string>{"mcp", "remove", "--scope", "user", "tessarin"}));
}

}  // namespace
}  // namespace corvu

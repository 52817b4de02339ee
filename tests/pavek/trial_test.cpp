/*
 * Runs the trial steps of an update on real files and processes: probing a program with
 * `--version`, checking a folder for space, and replacing a program that is running. Shell scripts
 * written into a temporary folder play the downloaded program, and the folder is made before a
 * test and removed after it. Copy functions passed into the space check let a test look at the
 * folder in the middle of the work or make a copy fail. Clocks passed into the probe let the ten
 * second limit pass without a real wait.
 */
#include "pavek/trial.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "platform/read_file.hpp"
#include "tests/support/child_watch.hpp"

namespace pavek {
namespace {

namespace testing_support = tessarin::testing_support;

namespace fs = std::filesystem;
namespace platform = tessarin::platform;

/// A folder of its own for each test, removed afterwards.
class TrialFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters in place, so it needs a writable
        // string, and `templ` holds the real path afterwards.
        std::string templ = (fs::temp_directory_path() / "pavek-trial-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        folder_ = templ;
    }
    void TearDown() override {
        // The error_code overload does not throw on a failed removal, so clean-up problems do not
        // fail a test.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    /// A shell script standing for a downloaded program.
    fs::path fake_program(const std::string& name, const std::string& body, fs::perms mode = fs::perms(0755)) {
        const fs::path path = folder_ / name;
        // The stream is a temporary, closed at the end of this statement. That matters because
        // Linux refuses to execute a file that is still open for writing.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        // Sets the mode outright, so the umask has no say in whether the script can be executed.
        fs::permissions(path, mode);
        return path;
    }

    // Names of the files the space check has in the folder at this moment; the program under trial
    // and other files are left out by the prefix.
    std::vector<std::string> trial_files() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(".tessarin-space-")) out.push_back(name);
        }
        return out;
    }

    fs::path folder_;
};

// For version texts known to be valid: value() throws on one that does not parse, which fails the
// test.
SemVer probe_version(const char* text) { return SemVer::parse(text).value(); }

TEST_F(TrialFolder, TheProbeAcceptsOnlyTheSecondWordOfASuccessfulAnswer) {
    struct ProbeCase {
        const char* script;
        const char* expected;
        const char* detail;  // empty: accepted
    };
    // The answer is split at white space and its second word must equal the expected version,
    // build metadata included. So `0.2.0` alone fails for want of a second word, while `(built
    // today)` after the version does no harm. In the row with 4100 spaces the version starts at
    // byte 8 + 4100 = 4108, beyond the 4096 that count, which leaves the single word `tessarin`.
    const ProbeCase cases[] = {
        // Exactly one argument, "--version".
        {"[ \"$#\" = 1 ] && [ \"$1\" = --version ] || exit 1\nprintf 'tessarin 0.2.0\\n'", "0.2.0", ""},
        {"printf '0.2.0\\n'", "0.2.0", "it says 0.2.0, and the manifest says 0.2.0"},
        {"printf '\\n\\n  tessarin \\t  0.2.0 (built today)\\n'", "0.2.0", ""},
        {"printf 'tessarin 0.2.0\\n'", "0.2.0+abc", "it says tessarin 0.2.0, and the manifest says 0.2.0+abc"},
        {"printf 'tessarin 0.2.0+abc\\n'", "0.2.0+abc", ""},
        {"printf 'tessarin 0.2.0\\n'; exit 3", "0.2.0", "`--version` ended with exit code: 3"},
        {"printf 'tessarin 0.2.0\\n'; kill -9 $$", "0.2.0", "`--version` ended with signal: 9"},
        // Far more than a pipe holds after the version: read while it runs.
        {"printf 'tessarin 0.2.0\\n'; head -c 102400 /dev/zero | tr '\\0' x", "0.2.0", ""},
        // Only the first 4096 bytes count.
        {"printf 'tessarin'; head -c 4100 /dev/zero | tr '\\0' ' '; printf '0.2.0\\n'", "0.2.0",
         "it says tessarin, and the manifest says 0.2.0"},
        // Output that is not UTF-8 counts as nothing.
        {"printf 'tessarin 0.2.0 \\377\\n'", "0.2.0", "it says , and the manifest says 0.2.0"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The counter gives each script a file of its own, so no row writes over a program that an
        // earlier row ran.
        const auto result =
            probe_new_binary(fake_program("probe-" + std::to_string(n++), c.script), probe_version(c.expected));
        if (*c.detail == '\0') {
            EXPECT_TRUE(result.has_value()) << update_error_text(result.error());
            continue;
        }
        ASSERT_FALSE(result.has_value());
        // Looks at the kind of error and its bare detail; update_error_text would put its general
        // sentence about the downloaded binary in front.
        const auto* binary = std::get_if<UpdateError::Binary>(&result.error().value);
        ASSERT_NE(binary, nullptr) << update_error_text(result.error());
        EXPECT_EQ(binary->detail, c.detail);
    }
}

TEST_F(TrialFolder, AProgramThatDoesNotStartIsRefusedWithTheSystemsWords) {
    // Mode 0644 has no execute bit for anyone, so the start is refused even when the tests run as
    // root.
    const auto not_executable =
        probe_new_binary(fake_program("plain", "exit 0", fs::perms(0644)), probe_version("1.0.0"));
    ASSERT_FALSE(not_executable.has_value());
    EXPECT_EQ(update_error_text(not_executable.error()),
              "the downloaded binary cannot be used: it does not start here: Permission denied");
    const auto missing = probe_new_binary(folder_ / "absent", probe_version("1.0.0"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(update_error_text(missing.error()),
              "the downloaded binary cannot be used: it does not start here: No such file or directory");
}

TEST_F(TrialFolder, AProgramThatNeverEndsIsKilledAfterTenSeconds) {
    platform::ManualClock clock;
    const auto start = clock.now();
    // `exec` puts sleep in the shell's place, so the process that hangs is the one the probe
    // started and no second one is involved.
    const auto result = probe_new_binary(fake_program("hangs", "exec sleep 1000"), probe_version("0.2.0"), clock);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(update_error_text(result.error()), "the downloaded binary cannot be used: it did not answer `--version`");
    EXPECT_GE(clock.now() - start, std::chrono::seconds(10));
    // With a clock of its own the test can bound the overshoot tightly: the probe has to give up
    // less than 40 ms after the limit by that clock.
    EXPECT_LT(clock.now() - start, std::chrono::seconds(10) + std::chrono::milliseconds(40));
}

TEST_F(TrialFolder, NothingTheTrialStartsOutlivesIt) {
    struct Case {
        const char* last;  // after a child that would sleep for long is started
        const char* detail;
    };
    const Case cases[] = {
        {"echo tessarin 0.2.0", ""},
        {"echo tessarin 0.2.0; exit 3", "`--version` ended with exit code: 3"},
        {"exec sleep 1000", "it did not answer `--version`"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.last);
        const fs::path pid_file = folder_ / ("child-" + std::to_string(n));
        // The child's output goes to /dev/null so that it does not hold the probe's pipe open
        // after the script ends. Its process id is written to a `.new` file and then renamed, so
        // whoever waits for the pid file finds it complete.
        const std::string script = "sleep 1000 >/dev/null 2>&1 &\necho $! > '" + pid_file.string() + ".new' && mv '" +
                                   pid_file.string() + ".new' '" + pid_file.string() + "'\n" + std::string(c.last);
        // A program that hangs meets the limit at once, once it has started its child.
        testing_support::ClockAfterStart after_start(pid_file);
        // The row that hangs is recognised by its `exec`; the other rows end by themselves and run
        // on the real clock.
        platform::Clock& clock = std::string_view(c.last).starts_with("exec") ? after_start : platform::real_clock();
        const auto result =
            probe_new_binary(fake_program("starter-" + std::to_string(n++), script), probe_version("0.2.0"), clock);
        if (*c.detail == '\0') {
            EXPECT_TRUE(result.has_value()) << update_error_text(result.error());
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(update_error_text(result.error()),
                      std::string("the downloaded binary cannot be used: ") + c.detail);
        }
        const pid_t started = testing_support::pid_in(pid_file);
        // Guards the kill below as well: a pid of 0 or less would address a process group,
        // possibly the test's own.
        ASSERT_GT(started, 0);
        const bool gone = testing_support::process_gone(started);
        EXPECT_TRUE(gone) << "the trial's child " << started << " still runs";
        // After a failure the child would go on sleeping for up to 1000 seconds, so the test ends
        // it itself.
        if (!gone) ::kill(started, SIGKILL);
    }
}

TEST_F(TrialFolder, TheSpaceCheckHoldsTwoCopiesAtOnceAndLeavesNoneBehind) {
    const fs::path program = fake_program("new-program", "exit 0");
    std::vector<std::size_t> seen;
    int copies = 0;
    // Does the real copy, then counts the trial files while the check is still at work. Sizes of 1
    // and then 2 show that the first copy is still there when the second is written, so the folder
    // had to hold both.
    auto counting = [&](const fs::path& from, int into) {
        auto copied = copy_file_into(from, into);
        seen.push_back(trial_files().size());
        ++copies;
        return copied;
    };
    ASSERT_TRUE(check_folder_space(program, folder_, "tessarin", counting).has_value());
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2}));
    EXPECT_TRUE(trial_files().empty());

    // The second copy fails (a folder with room for one): both trial files go.
    copies = 0;
    seen.clear();
    // The return type is spelled out because the two returns have different types. The first call
    // copies for real; the second reports a full disk without writing.
    auto second_fails = [&](const fs::path& from, int into) -> std::expected<void, platform::IoError> {
        if (++copies == 2)
            return std::unexpected(
                platform::IoError{std::make_error_code(std::errc::no_space_on_device), "No space left on device"});
        return copy_file_into(from, into);
    };
    const auto full = check_folder_space(program, folder_, "tessarin", second_fails);
    ASSERT_FALSE(full.has_value());
    EXPECT_TRUE(std::holds_alternative<UpdateError::Io>(full.error().value));
    EXPECT_EQ(copies, 2);
    EXPECT_TRUE(trial_files().empty());

    // No copy function is passed here: with the folder absent, the failure must come back as an Io
    // error.
    const auto no_folder = check_folder_space(program, folder_ / "absent", "tessarin");
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_TRUE(std::holds_alternative<UpdateError::Io>(no_folder.error().value));
}

TEST_F(TrialFolder, TheTrialFilesHoldTheWholeProgram) {
    const fs::path program = folder_ / "big";
    std::ofstream(program) << std::string(300000, 'p');
    std::vector<std::uintmax_t> sizes;
    // Measures through the descriptor right after the copy, as the check removes its trial files
    // before it returns.
    auto sized = [&](const fs::path& from, int into) {
        auto copied = copy_file_into(from, into);
        struct stat info;
        if (::fstat(into, &info) == 0) sizes.push_back(static_cast<std::uintmax_t>(info.st_size));
        return copied;
    };
    ASSERT_TRUE(check_folder_space(program, folder_, "tessarin", sized).has_value());
    EXPECT_EQ(sizes, (std::vector<std::uintmax_t>{300000, 300000}));
}

TEST_F(TrialFolder, ARunningProgramIsReplacedAndKeepsRunning) {
    const fs::path running = folder_ / "tessarin";
    // A real binary, not a script: for a script /proc/<pid>/exe would name the shell, and the wait
    // below compares that link with `running`.
    fs::copy_file("/bin/sleep", running);
    const std::vector<std::string> argv{running.string(), "60"};
    auto pid = platform::start_process(argv, {.null_stdio = true});
    ASSERT_TRUE(pid.has_value()) << pid.error();
    // Let it be running the file before it is replaced.
    for (int i = 0; i < 200 && fs::read_symlink("/proc/" + std::to_string(*pid) + "/exe") != running; ++i)
        ::usleep(5000);

    const fs::path update = fake_program("new", "echo tessarin 9.9.9");
    const auto replaced = replace_running_executable(update, running);
    EXPECT_TRUE(replaced.has_value()) << update_error_text(replaced.error());
    // The two fallbacks differ, so two failed reads do not pass as equal contents.
    EXPECT_EQ(platform::read_file(running).value_or("?"), platform::read_file(update).value_or("!"));
    EXPECT_TRUE((fs::status(running).permissions() & fs::perms::owner_exec) != fs::perms::none);
    // The result has two layers: the outer one tells whether the poll itself worked, the inner one
    // is empty while the process still runs.
    const auto still = platform::poll_process(*pid);
    ASSERT_TRUE(still.has_value());
    EXPECT_FALSE(still->has_value()) << "the running program ended";
    (void)platform::terminate_process(*pid);
    (void)platform::wait_process(*pid);
    // Nothing but the program is left in its folder.
    for (const auto& entry : fs::directory_iterator(folder_))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".tessarin-new-")) << entry.path();
}

TEST_F(TrialFolder, AReplacementThatCannotHappenIsReplace) {
    const fs::path update = fake_program("new", "exit 0");
    // The folder `gone` does not exist, so there is nowhere to put the new file; the error must be
    // of the Replace kind and not a plain Io.
    const auto result = replace_running_executable(update, folder_ / "gone" / "tessarin");
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(std::holds_alternative<UpdateError::Replace>(result.error().value));
}

}  // namespace
}  // namespace pavek

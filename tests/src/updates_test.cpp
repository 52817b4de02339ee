// The program's side of the updater: the messages of its errors, its
// configuration for this build, the update mode in force and the run of the
// new program after an update.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/env.hpp"
#include "platform/read_file.hpp"
#include "protocol/error.hpp"
#include "src/session/settings.hpp"
#include "src/updates/messages.hpp"
#include "src/updates/updater.hpp"
#include "tests/support/child_watch.hpp"

namespace tessarin::updates {
namespace {

namespace fs = std::filesystem;
using E = pavek::UpdateError;

// Pairs the code with its own message, so the expected text is the system's wording:
// permission_denied reads "Permission denied" in the table below.
platform::IoError io_error(std::errc code) {
    return {std::make_error_code(code), std::make_error_code(code).message()};
}

// Each error has two wordings: the plain English of update_error_text and the message the command
// shows, from updater_error_message. They differ where the command masks the user and password of
// a URL as ***, shows a version without escaping its quotes, or adds that nothing was changed.
TEST(UpdaterErrorMessages, EnglishTextAndCatalogueMessageOfEveryCase) {
    struct Case {
        E error;
        std::string english;
        std::string message;
    };
    // The rows follow the order of the alternatives in E::Value, because the loop compares each
    // variant index with the row number. A new alternative needs its row at the same position.
    const Case cases[] = {
        {{E::NotConfigured{}}, "updates are not configured in this build", "updates are not configured in this build"},
        {{E::PublicKey{"short"}}, "invalid public key in this build: short", "invalid public key in this build: short"},
        {{E::Version{"1.\"x\""}}, R"(invalid version "1.\"x\"")", R"(invalid version "1."x"")"},
        {{E::NoHome{}}, "cannot locate the home directory", "cannot locate the home directory"},
        {{E::Refused{"installed with Scoop: scoop update tessarin"}},
         "installed with Scoop: scoop update tessarin",
         "installed with Scoop: scoop update tessarin"},
        {{E::Network{"timed out"}}, "network error: timed out", "network error: timed out"},
        {{E::Status{"https://user:pw@host/latest.json", 404}},
         "https://user:pw@host/latest.json: server answered HTTP 404",
         "https://***@host/latest.json: server answered HTTP 404"},
        {{E::TooLarge{"https://host/m", 1048576}},
         "https://host/m: response larger than 1048576 bytes",
         "https://host/m: response larger than 1048576 bytes"},
        {{E::Signature{"bad"}},
         "manifest signature verification failed: bad",
         "manifest signature verification failed: bad; the release is not trusted and nothing was changed"},
        {{E::Manifest{"no version"}}, "invalid manifest: no version", "invalid manifest: no version"},
        {{E::NoTarget{"riscv"}}, "no release for target riscv", "no release for target riscv"},
        {{E::Size{10, 12}},
         "downloaded archive has the wrong size (expected 10 bytes, got 12)",
         "downloaded archive has the wrong size (expected 10 bytes, got 12); it was discarded and nothing was changed"},
        {{E::Sha{"ab", "cd"}},
         "downloaded archive failed SHA-256 verification (expected ab, got cd)",
         "downloaded archive failed SHA-256 verification (expected ab, got cd); it was discarded and nothing was "
         "changed"},
        {{E::ArchiveFormat{"rar"}}, "unsupported archive format: rar", "unsupported archive format: rar"},
        {{E::BinaryMissing{"tessarin"}}, "archive does not contain tessarin", "archive does not contain tessarin"},
        {{E::ArchiveCorrupt{"crc"}}, "archive is corrupt: crc", "archive is corrupt: crc"},
        {{E::Binary{"does not start"}},
         "the downloaded binary cannot be used: does not start",
         "the downloaded tessarin cannot replace this one, which was left as it is: does not start"},
        {{E::BelowMinimum{"0.1.0", "0.2.0"}},
         "version 0.1.0 is older than the oldest supported, 0.2.0",
         "tessarin 0.1.0 is older than the oldest version still supported, 0.2.0; the API would refuse it"},
        {{E::Replace{io_error(std::errc::permission_denied)}},
         "could not replace the running executable: Permission denied",
         "could not replace the running executable: Permission denied"},
        {{E::Io{io_error(std::errc::no_space_on_device)}},
         "No space left on device",
         "the update failed before anything was changed: No space left on device"},
    };
    // Catches an alternative that was added without a row. Being an ASSERT, it ends the test
    // before the loop would report every shifted index.
    ASSERT_EQ(std::size(cases), std::variant_size_v<E::Value>);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(c.error.value.index(), i);  // one row per case, in order
        EXPECT_EQ(pavek::update_error_text(c.error), c.english);
        // Whatever the case, the command exits with 1 under the internal code, with no hint and
        // without showing the code.
        const auto cli = updater_error_message(c.error);
        EXPECT_EQ(cli.message(), c.message);
        EXPECT_EQ(cli.exit_code, 1);
        EXPECT_EQ(cli.code(), protocol::ErrorCode::internal);
        EXPECT_FALSE(cli.hint());
        EXPECT_FALSE(cli.show_code);
    }
}

// The prefix goes before the text of the error. The URL case shows that the user and password are
// masked here too: u:p@h becomes ***@h.
TEST(UpdaterErrorMessages, ConfigureErrorWrapsTheEnglishText) {
    EXPECT_EQ(update_configure_error({E::NoHome{}}).message(),
              "cannot configure updates: cannot locate the home directory");
    EXPECT_EQ(update_configure_error({E::Version{"1.x"}}).message(),
              R"(cannot configure updates: invalid version "1.x")");
    EXPECT_EQ(update_configure_error({E::Status{"https://u:p@h/x", 500}}).message(),
              "cannot configure updates: https://***@h/x: server answered HTTP 500");
    EXPECT_EQ(update_configure_error({E::NoHome{}}).exit_code, 1);
}

Settings settings_with_url(std::string url) {
    Settings settings;
    // Copies the URL first, since the next line moves it away. In the other order api_url would be
    // filled from a moved-from string.
    settings.api_url = url;
    settings.api_url_setting = {std::move(url), config::SettingOrigin::flag};
    return settings;
}

TEST(UpdaterConfigOfRun, ReleaseFolderHomeAndStateFolder) {
    platform::FakeEnvironment env;
    env.set("HOME", "/home/u");
    platform::ScopedEnvironment scoped(env);
    // The three closing slashes are dropped before /cli is added, so the release folder has one
    // slash at the join.
    const auto config = updater_config(settings_with_url("https://api.example.test/base///"));
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_EQ(config->release_base_url, "https://api.example.test/base/cli");
    EXPECT_EQ(config->install_dir, "/home/u/.tessarin");
    EXPECT_EQ(config->state_dir, "/home/u/.tessarin");
    // The expected target is a literal, so this line holds only in a build for 64-bit x86 Linux
    // with glibc.
    EXPECT_EQ(config->target, "x86_64-unknown-linux-gnu");
    EXPECT_EQ(config->current_version.to_string(), TESSARIN_VERSION);
    EXPECT_EQ(config->binary_name, "tessarin");
    EXPECT_EQ(config->update_command, "tessarin update");
    // Only the two ends of the commands are compared. The repository and the download address
    // between them can change without touching this test.
    EXPECT_TRUE(config->cargo_command.starts_with("cargo install --git https://")) << config->cargo_command;
    EXPECT_TRUE(config->cargo_command.ends_with(" --locked --force")) << config->cargo_command;
    EXPECT_TRUE(config->install_command.ends_with("/install.sh | sh")) << config->install_command;
    EXPECT_TRUE(config->install_command_windows.ends_with("/install.ps1 | iex")) << config->install_command_windows;

    // A variable that is set but empty counts as unset, so the state folder falls back to the one
    // in the home folder. The change is made after the environment was installed, and the next
    // call sees it.
    env.set("TESSARIN_CONFIG_DIR", "");
    EXPECT_EQ(updater_config(settings_with_url("https://a.test"))->state_dir, "/home/u/.tessarin");
    // The variable moves the state folder alone and is taken as it stands, with no .tessarin
    // added.
    env.set("TESSARIN_CONFIG_DIR", "/elsewhere");
    const auto moved = updater_config(settings_with_url("https://a.test"));
    EXPECT_EQ(moved->state_dir, "/elsewhere");
    EXPECT_EQ(moved->install_dir, "/home/u/.tessarin");  // the record stays in the home folder
}

TEST(UpdaterConfigOfRun, FailuresAreCommandErrors) {
    platform::FakeEnvironment env;  // neither $HOME nor a password entry
    platform::ScopedEnvironment scoped(env);
    const auto homeless = updater_config(settings_with_url("https://a.test"));
    ASSERT_FALSE(homeless);
    EXPECT_EQ(homeless.error().message(), "cannot configure updates: cannot locate the home directory");
    EXPECT_EQ(homeless.error().exit_code, 1);
    EXPECT_EQ(homeless.error().code(), protocol::ErrorCode::internal);

    // With $HOME still unset, the home folder of the password entry is used instead, and .tessarin
    // is added to it in the same way.
    env.home = "/from/passwd";
    EXPECT_EQ(updater_config(settings_with_url("https://a.test"))->install_dir, "/from/passwd/.tessarin");
    // Exit code 2 tells this failure from the updater's own configuration errors, which exit with
    // 1. A caller must not wrap it like the others.
    const auto bad_url = updater_config(settings_with_url("ftp://a.test"));
    ASSERT_FALSE(bad_url);
    EXPECT_EQ(bad_url.error().exit_code, 2);  // the base URL's own error, unchanged
}

// The variable is tried first, then the setting, then Notify. A value that names no mode is
// skipped as if it were absent: "sometimes" over "auto" gives Auto, and "automatic" in both places
// gives Notify.
TEST(UpdateModeOfRun, VariableOverSettingInvalidIgnored) {
    struct Case {
        std::optional<std::string> variable;
        std::optional<std::string> setting;
        pavek::UpdateMode mode;
    };
    using M = pavek::UpdateMode;
    // " Auto " and "AUTO" show that case does not matter, and that blanks around a setting are
    // ignored.
    const Case cases[] = {
        {"off", "auto", M::Off},
        {"sometimes", "auto", M::Auto},
        {std::nullopt, " Auto ", M::Auto},
        {std::nullopt, "automatic", M::Notify},
        {"automatic", "automatic", M::Notify},
        {std::nullopt, std::nullopt, M::Notify},
        {"AUTO", std::nullopt, M::Auto},
    };
    for (const auto& c : cases) {
        // A new environment for each row, so that the variable of one row cannot decide the next
        // one.
        platform::FakeEnvironment env;
        if (c.variable) env.set("TESSARIN_UPDATE", *c.variable);
        platform::ScopedEnvironment scoped(env);
        Settings settings;
        settings.config.update_mode = c.setting;
        EXPECT_EQ(update_mode(settings), c.mode) << c.variable.value_or("-") << " / " << c.setting.value_or("-");
    }
}

// Gives each test a folder of its own, in which stub programs are written and leave their notes.
// The tests then judge refresh_skills_after_update by those notes.
class RefreshAfterUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs at the same time, and tests within one run,
        // out of each other's folders.
        dir_ = fs::temp_directory_path() / ("tessarin-refresh-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder may be left from a run that was cut short. An old
        // "seen" file in it would pass for the note of this run.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    /// A stand-in for the new program: it notes its arguments, where its
    /// standard streams lead and whether it holds descriptor `kSpareFd`.
    fs::path stub(const std::string& name) const {
        const fs::path path = dir_ / name;
        // The stream is a temporary, closed at the end of the statement. That matters because
        // Linux refuses to execute a file that is still open for writing. The script notes one
        // argument per line, then the three stream targets, and "leaked" only if the spare
        // descriptor is open.
        std::ofstream(path) << "#!/bin/sh\n"
                            << "out='" << (dir_ / "seen").string() << "'\n"
                            << "printf '%s\\n' \"$@\" > \"$out\"\n"
                            << "links=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                            << "printf '%s\\n' \"$links\" >> \"$out\"\n"
                            << "if [ -e /proc/$$/fd/" << kSpareFd << " ]; then echo leaked >> \"$out\"; fi\n";
        // A file made by a stream has no execute permission, and without it the stub could not be
        // started.
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    // A missing file reads as empty, so a stub that never ran shows up as a plain mismatch in the
    // comparison.
    std::string seen() const { return platform::read_file(dir_ / "seen").value_or(""); }

    static constexpr int kSpareFd = 47;
    fs::path dir_;
};

TEST_F(RefreshAfterUpdate, RunsSetupRefreshDetachedAndWaits) {
    // A descriptor without close-on-exec, as a library might leave one.
    const int spare = ::dup2(STDERR_FILENO, kSpareFd);
    // The copy made by dup2 does not have close-on-exec, even if the source has it. If the copy
    // failed, the absence of "leaked" below would prove nothing.
    ASSERT_EQ(spare, kSpareFd);
    refresh_skills_after_update(stub("tessarin"));
    ::close(spare);
    // Read straight after the call, so the call must have waited for the stub. The whole text is
    // compared, so an extra argument, a stream that leads elsewhere or a "leaked" line fails it.
    EXPECT_EQ(seen(), "setup\n--refresh\n/dev/null\n/dev/null\n/dev/null\n");
}

// On Linux the link to a running program's file reads with " (deleted)" at its end once that file
// has been replaced. The suffix has to be taken off to find the new program.
TEST_F(RefreshAfterUpdate, DeletedPathStandsForTheFileThatReplacedIt) {
    const fs::path program = stub("tessarin");
    refresh_skills_after_update(fs::path(program.string() + " (deleted)"));
    EXPECT_EQ(seen(), "setup\n--refresh\n/dev/null\n/dev/null\n/dev/null\n");

    // Clears the note of the first run, so that the last check shows that neither of the next two
    // calls ran anything.
    fs::remove(dir_ / "seen");
    refresh_skills_after_update(fs::path((dir_ / "gone").string() + " (deleted)"));  // nothing to run: ignored
    refresh_skills_after_update(std::nullopt);
    EXPECT_FALSE(fs::exists(dir_ / "seen"));
}

// The refresh has a time limit, and nothing it started may outlive the call, whether the program
// itself ends or hangs.
TEST_F(RefreshAfterUpdate, AHangingRefreshIsEndedWithWhatItStarted) {
    struct Case {
        std::string name;
        std::string last;  // after a child that would sleep for long is started
    };
    // Both programs leave a sleeping child behind. The first one ends and orphans it. The second
    // hangs as well, and exec keeps its process id, so the noted $$ still names it.
    const Case cases[] = {
        {"ends at once", "exit 0"},
        {"never ends", "exec sleep 1000"},
    };
    for (const auto& c : cases) {
        const fs::path pid_file = dir_ / (c.name + ".pid");
        const fs::path program = dir_ / "tessarin";
        // The ids are written to a .new file and then renamed, so the awaited file appears
        // complete or not at all. The quotes are needed because the case names contain blanks.
        std::ofstream(program) << "#!/bin/sh\nsleep 1000 >/dev/null 2>&1 &\necho $$ $! > '" << pid_file.string()
                               << ".new' && mv '" << pid_file.string() << ".new' '" << pid_file.string() << "'\n"
                               << c.last << "\n";
        fs::permissions(program, fs::perms::owner_all);
        // This clock stands still until the pid file exists. On a slow machine the limit therefore
        // cannot run out before the child is started.
        testing_support::ClockAfterStart clock(pid_file);
        const auto started = clock.now();
        refresh_skills_after_update(program, clock);
        // Measured on the test's clock, which moves only when slept on, so the machine's speed
        // does not count. The 40 ms allow the last sleep to end past the limit.
        EXPECT_LE(clock.now() - started, kRefreshLimit + std::chrono::milliseconds(40)) << c.name;
        std::istringstream pids(platform::read_file(pid_file).value_or(""));
        pid_t refresh = 0, child = 0;
        pids >> refresh >> child;
        // Must come before the kill below: an unread id stays 0, and kill with 0 signals the
        // test's own process group.
        ASSERT_GT(child, 0) << c.name;
        for (const pid_t pid : {refresh, child}) {
            const bool gone = testing_support::process_gone(pid);
            EXPECT_TRUE(gone) << c.name << ": " << pid << " still runs";
            // Ends a survivor, so that a failing test does not leave a process sleeping for 1000
            // seconds.
            if (!gone) ::kill(pid, SIGKILL);
        }
    }
}

}  // namespace
}  // namespace tessarin::updates

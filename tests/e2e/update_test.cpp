// `tessarin update` end to end: the test build (which trusts the test
// service's release key) is copied into a sandbox whose install record names
// the copy's folder, and the copy updates itself from the test service.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "tests/e2e/e2e_util.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/child_watch.hpp"
#include "tests/support/needs.hpp"

namespace {

namespace fs = std::filesystem;
using tessarin::fake::Answer;
using tessarin_e2e::Result;
using testing::HasSubstr;

// A test drives a throwaway copy of the program, so an update replaces that copy and not the build
// it came from. install_copy sets program_, and update, run_copy and installed_version all act on
// it, so a test that needs another kind of installation, or the old version back, calls
// install_copy again. The sandbox also holds HOME, the configuration and TMPDIR, which keeps a run
// away from the real user's files.
class UpdateCommand : public testing::Test {
protected:
    // The starting point is a copy that says 0.1.1 with a record of method `script`, the kind of
    // installation that `update` agrees to replace.
    void SetUp() override { install_copy(box_.root / "bin", "script"); }

    /// Copies the test build (or `build`) to `folder` and writes an install
    /// record of `method` naming it (none: no record).
    void install_copy(const fs::path& folder, std::optional<std::string> method,
                      const fs::path& build = TESSARIN_TEST_KEY_BIN) {
        fs::create_directories(folder);
        // It must exist before any run: TMPDIR points here, and run_copy asks fs::is_empty about
        // it, which throws for a missing path.
        fs::create_directories(box_.root / "tmp");
        program_ = folder / "tessarin";
        // Overwriting is what puts 0.1.1 back after a successful update; without the option the
        // second install_copy into the same folder would throw.
        fs::copy_file(build, program_, fs::copy_options::overwrite_existing);
        fs::create_directories(box_.root / ".tessarin");
        // The record lies at one place whatever the folder, so one from an earlier call has to go
        // first, or a call without a method would still find it. Removing a missing file is no
        // error.
        fs::remove(record_path());
        // The JSON is put together without escaping, so neither the method nor the folder may hold
        // a quote or a backslash.
        if (method)
            std::ofstream(record_path()) << R"({"method":")" << *method << R"(","dir":")" << folder.string()
                                         << R"(","version":"0.1.1"})";
    }

    fs::path record_path() const { return box_.root / ".tessarin" / "install.json"; }

    /// The shell command that runs the copy with `args` and `env` before it.
    std::string copy_command(const std::string& args, const std::string& env) const {
        // `env -i` starts from an empty environment, so no TESSARIN_ variable of the person
        // running the tests gets in; PATH is filled in by the calling shell. Paths stand in single
        // quotes and must not contain one. `env` and `args` go in unquoted, so the shell splits
        // them into words.
        return "env -i PATH=\"$PATH\" HOME='" + box_.root.string() + "' TESSARIN_CONFIG_DIR='" + box_.config.string() +
               "' TMPDIR='" + (box_.root / "tmp").string() + "' TESSARIN_API_URL=" + service_.base_url() +
               " TESSARIN_ALLOW_HTTP=1 " + env + " '" + program_.string() + "' " + args;
    }

    /// Runs the copy with `args`; `input` is stdin, and `terminal` puts it on
    /// a pseudo-terminal (both streams then in `out`).
    Result update(const std::string& args, const std::optional<std::string>& input = {}, bool terminal = false) const {
        // With the check around commands off, the requests the service counts are those of the
        // `update` command itself.
        return run_copy(args, "TESSARIN_UPDATE=off", input, terminal);
    }

    /// The same with `env` (VAR=value ...) before the program.
    Result run_copy(const std::string& args, const std::string& env, const std::optional<std::string>& input = {},
                    bool terminal = false) const {
        // The names are the same for each run, so a later run overwrites the files of the one
        // before; compare Results, not the files.
        const fs::path in = box_.root / "in", out = box_.root / "out", err = box_.root / "err";
        std::ofstream(in, std::ios::binary) << input.value_or("");
        // A terminal says what it is: without TERM nothing is styled.
        std::string cmd = copy_command(args, terminal ? env + " TERM=xterm-256color" : env);
        if (terminal) {
            // The command already contains single quotes, which would end the quoted argument of
            // `script -c`. Kept in a file, it needs no second level of quoting.
            std::ofstream(box_.root / "cmd.sh") << cmd << "\n";
            // `-e` hands on the exit code of the command, which r.code depends on, and `-q` leaves
            // out the start and end messages of `script`. The transcript goes to /dev/null because
            // the same text already arrives on standard output.
            cmd = "script -qec 'sh " + (box_.root / "cmd.sh").string() + "' /dev/null <'" +
                  (input ? in.string() : "/dev/null") + "' >'" + out.string() + "' 2>'" + err.string() + "'";
        } else {
            cmd += " <'" + (input ? in.string() : "/dev/null") + "' >'" + out.string() + "' 2>'" + err.string() + "'";
        }
        Result r = tessarin_e2e::run_command(cmd, out, err);
        // Each run made through this function is checked here, successful or refused. Tests that
        // kill an updater start it themselves, since a killed one may leave its folder behind.
        EXPECT_TRUE(fs::is_empty(box_.root / "tmp")) << "the update's temporary folder stayed";
        return r;
    }

    /// What the program at the copy's path says its version is.
    std::string installed_version() const {
        // Both streams go to one file, so an error message would show up in the comparison. The
        // releases of the test service print `tessarin 0.2.0` and a line feed, while the real
        // build goes on with ` (` after its number; that is how tests tell a replaced program from
        // an untouched one.
        const fs::path out = box_.root / "version";
        return tessarin_e2e::run_command("'" + program_.string() + "' --version >'" + out.string() + "' 2>&1", out, out)
            .out;
    }

    // Tries `script` on a command that does nothing; a missing program gives a status other than 0
    // as well. Callers then leave out what needs a terminal.
    bool pty_available() const { return std::system("script -qec true /dev/null >/dev/null 2>&1") == 0; }

    tessarin_e2e::Sandbox box_;
    tessarin::fake::FakeService service_;
    // The copy made by the latest install_copy.
    fs::path program_;
};

TEST_F(UpdateCommand, CheckReportsInTextAndJson) {
    struct Case {
        tessarin::fake::ReleaseFolder release;
        std::string text;
        std::string json;
    };
    // The running version is 0.1.1. A latest release equal to it is reported as null, not as a
    // number, and `forced` turns true once min_supported is above it, as 0.2.0 is in the last row.
    const Case cases[] = {
        {{.latest = "0.1.1"},
         "tessarin 0.1.1 is up to date\n",
         R"({"current":"0.1.1","latest":null,"available":false,"forced":false})"},
        {{.latest = "0.2.0"},
         "tessarin 0.2.0 is available (you have 0.1.1)\n",
         R"({"current":"0.1.1","latest":"0.2.0","available":true,"forced":false})"},
        {{.latest = "0.2.0", .min_supported = "0.2.0"},
         "tessarin 0.2.0 is available (you have 0.1.1) (required)\n",
         R"({"current":"0.1.1","latest":"0.2.0","available":true,"forced":true})"},
    };
    // --check looks at no install method, and ignores --version and -y.
    install_copy(box_.root / "homebrew" / "bin", std::nullopt);
    for (const auto& c : cases) {
        service_.set_release(c.release);
        // Exit code 0 is the proof that both are ignored: without --check, a word that is no
        // version ends with 2 and a Homebrew folder with 1.
        const Result text = update("update --check --version nonsense -y");
        EXPECT_EQ(text.code, 0) << text.err;
        EXPECT_EQ(text.out, c.text);
        const Result json = update("update --check --json");
        EXPECT_EQ(json.code, 0) << json.err;
        EXPECT_EQ(json.out, c.json + "\n");
    }
}

TEST_F(UpdateCommand, OtherInstallationsAreRefusedBeforeAnyRequest) {
    struct Case {
        std::string folder;
        std::optional<std::string> method;
        std::string message;
    };
    // Homebrew is recognized by the folder alone, with no record; Scoop and cargo by the method in
    // the record. A plain folder without a record falls through to the last message. The messages
    // stop where a command or address follows, since they are matched as a part of the line.
    const Case cases[] = {
        {"homebrew/bin", std::nullopt, "installed with Homebrew: brew upgrade tessarin"},
        {"apps", "scoop", "installed with Scoop: scoop update tessarin"},
        {"apps", "cargo", "installed with cargo: cargo install --git "},
        {"apps", std::nullopt, "not installed by the install script: reinstall with `"},
    };
    for (const auto& c : cases) {
        install_copy(box_.root / c.folder, c.method);
        const Result r = update("update -y");
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_THAT(r.err, HasSubstr("error: " + c.message));
        // The service is not reset between rows, so this covers all the runs so far.
        EXPECT_TRUE(service_.requests().empty()) << c.message;
    }
    // Runs against the last row's copy, the one without a record, whose expected message above
    // ends just before the command.
    EXPECT_THAT(update("update -y").err, HasSubstr("curl"));  // the script's command, not the placeholder
}

// The program as built for release carries no key unless the build is given
// one. The command still refuses other installations and a word that is no
// version first, as any build does; the missing key then ends it before any
// question or request.
TEST_F(UpdateCommand, ABuildWithoutTheReleaseKeyRefusesInTheCommandsOrder) {
    const std::string not_configured = "error: updates are not configured in this build\n";
    struct Case {
        std::string folder;
        std::optional<std::string> method;
        std::string args;
        int code;
        std::string err;
    };
    // The rows pin the order of the checks. `latest` gives 2 in a plain folder, so the word is
    // looked at before the key; in the Homebrew folder it gives 1, so the installation comes
    // before the word. `--check` in the Homebrew folder gets as far as the missing key, since it
    // skips the installation check.
    const Case cases[] = {
        {"plain", "script", "update --check", 1, not_configured},
        {"plain", "script", "update", 1, not_configured},
        {"plain", "script", "update -y --version 0.2.0", 1, not_configured},
        {"plain", "script", "update -y --version latest", 2, "error: `latest` is not a version like 0.2.0\n"},
        {"homebrew/bin", std::nullopt, "update -y", 1, "error: installed with Homebrew: brew upgrade tessarin\n"},
        {"homebrew/bin", std::nullopt, "update -y --version latest", 1,
         "error: installed with Homebrew: brew upgrade tessarin\n"},
        {"homebrew/bin", std::nullopt, "update --check", 1, not_configured},
    };
    for (const auto& c : cases) {
        install_copy(box_.root / c.folder, c.method, TESSARIN_BIN);
        const Result r = update(c.args);
        EXPECT_EQ(r.code, c.code) << c.folder << " " << c.args;
        EXPECT_EQ(r.out, "") << c.folder << " " << c.args;
        EXPECT_THAT(r.err, testing::StartsWith(c.err)) << c.folder << " " << c.args;
    }
    install_copy(box_.root / "plain", "script", TESSARIN_BIN);
    // With --json the error is a document on standard output, where the text form left that stream
    // empty.
    const Result json = update("update -y --json");
    EXPECT_EQ(json.code, 1);
    EXPECT_THAT(json.out, HasSubstr(R"("message":"updates are not configured in this build")"));
    // Only this part needs a terminal, so without one it is passed over and the rest of the test
    // still counts. A `y` is waiting on stdin, but no question may appear.
    if (pty_available()) {
        const Result asked = update("update --version 0.2.0", "y\n", true);
        EXPECT_EQ(asked.code, 1) << asked.out;
        EXPECT_THAT(asked.out, HasSubstr("updates are not configured in this build"));
        EXPECT_THAT(asked.out, testing::Not(HasSubstr("[y/N]")));
    }
    EXPECT_TRUE(service_.requests().empty());
}

// What the question showed is what is installed, from the manifest already
// checked, though a newer release is published before the answer comes.
TEST_F(UpdateCommand, InstallsTheReleaseThatWasShown) {
    struct Case {
        std::string args;
        std::optional<std::string> input;
        bool terminal;
    };
    const Case cases[] = {{"update", "y\n", true}, {"update -y", std::nullopt, false}};
    for (const auto& c : cases) {
        if (c.terminal && !pty_available()) continue;
        install_copy(box_.root / "bin", "script");
        // The request counts at the end are per case; without the reset the second case would
        // count the first one's manifest too.
        service_.reset();
        // This is the newer release: the two planned answers below serve 0.2.0 once, and a second
        // fetch of the manifest would be answered with 0.3.0.
        service_.set_release({.latest = "0.3.0"});
        const std::string shown =
            tessarin::fake::release_manifest("0.2.0", "0.1.0", "v0.2.0/" + tessarin::fake::release_archive_name(),
                                             tessarin::fake::release_archive("0.2.0"));
        service_.plan("GET", "/cli/latest.json", Answer::json(200, shown));
        // The signature is made over the very string served as the manifest; a single byte of
        // difference would make it fail.
        service_.plan("GET", "/cli/latest.json.minisig", Answer::json(200, tessarin::fake::sign_release(shown)));
        const Result r = update(c.args, c.input, c.terminal);
        EXPECT_EQ(r.code, 0) << c.args << r.out << r.err;
        if (c.terminal) {
            EXPECT_THAT(r.out, HasSubstr("Update tessarin 0.1.1 -> 0.2.0? [y/N]"));
        }
        EXPECT_THAT(r.out, HasSubstr("updated tessarin 0.1.1 -> 0.2.0")) << c.args;
        EXPECT_EQ(installed_version(), "tessarin 0.2.0\n") << c.args;
        // One fetch in the asking case as well: after the `y` the program goes on with the
        // manifest it holds.
        EXPECT_EQ(service_.count("GET", "/cli/latest.json"), 1u) << c.args;
        EXPECT_EQ(service_.count("GET", "/cli/v0.3.0/" + tessarin::fake::release_archive_name()), 0u) << c.args;
    }
}

// No release is set at first, so the service offers its own default, 0.2.0. Each later step needs
// a fresh copy, because a successful update leaves 0.2.0 in place and there would be nothing to
// do.
TEST_F(UpdateCommand, InstallsWithoutAQuestionWhenNotAskedOrNotInteractive) {
    // stdin is not a terminal: no question.
    Result r = update("update");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "updated tessarin 0.1.1 -> 0.2.0\n");
    EXPECT_EQ(installed_version(), "tessarin 0.2.0\n");
    // The record follows the program: install_copy wrote 0.1.1 into it.
    EXPECT_THAT(tessarin_e2e::slurp(record_path()), HasSubstr(R"("version":"0.2.0")"));

    // The JSON documents of an update and of nothing to do.
    install_copy(box_.root / "bin", "script");
    r = update("update -y --json");
    EXPECT_EQ(r.out, R"({"from":"0.1.1","to":"0.2.0","updated":true})"
                     "\n");
    install_copy(box_.root / "bin", "script");
    service_.set_release({.latest = "0.1.1"});
    r = update("update --json");
    EXPECT_EQ(r.code, 0) << r.err;
    // Nothing to do is a success with a document of its own shape: `current` in place of `from`
    // and `to`.
    EXPECT_EQ(r.out, R"({"current":"0.1.1","updated":false})"
                     "\n");
}

TEST_F(UpdateCommand, VersionsAskedFor) {
    struct Case {
        std::string version;
        int code;
        std::string out;
        std::string err;
    };
    // Leading `v`s are dropped, even two of them, and an older version is installed when it is
    // named. An empty `err` matches any text, so standard error is in effect checked only in the
    // `latest` row.
    const Case cases[] = {
        {"v0.2.0", 0, "updated tessarin 0.1.1 -> 0.2.0\n", ""},
        {"vv0.2.0", 0, "updated tessarin 0.1.1 -> 0.2.0\n", ""},
        {"0.1.0", 0, "updated tessarin 0.1.1 -> 0.1.0\n", ""},
        {"latest", 2, "", "error: `latest` is not a version like 0.2.0"},
    };
    for (const auto& c : cases) {
        install_copy(box_.root / "bin", "script");
        const Result r = update("update -y --version " + c.version);
        EXPECT_EQ(r.code, c.code) << c.version << r.err;
        EXPECT_EQ(r.out, c.out) << c.version;
        EXPECT_THAT(r.err, HasSubstr(c.err)) << c.version;
    }
    install_copy(box_.root / "bin", "script");
    // The minimum now lies between the version asked for and the running one: 0.1.0 is below
    // 0.1.1, so the downgrade that worked in the rows above is refused with 1.
    service_.set_release({.latest = "0.3.0", .min_supported = "0.1.1"});
    const Result below = update("update -y --version 0.1.0");
    EXPECT_EQ(below.code, 1);
    EXPECT_THAT(below.err, HasSubstr("error: tessarin 0.1.0 is older than the oldest version still supported, 0.1.1"));
    EXPECT_THAT(installed_version(), testing::StartsWith("tessarin 0.1.1 ("));  // the build itself
}

TEST_F(UpdateCommand, AsksAtATerminal) {
    TESSARIN_NEEDS(pty_available(), "no pseudo-terminal (script) here");
    struct Case {
        std::optional<std::string> input;
        bool yes;
    };
    // Case and surrounding spaces do not matter in a yes. An empty line and the end of input both
    // count as no, as the capital N in the question promises.
    const Case cases[] = {
        {"Y\n", true}, {" yes \n", true}, {"no\n", false}, {"\n", false}, {std::nullopt, false},
    };
    for (const auto& c : cases) {
        install_copy(box_.root / "bin", "script");
        const Result r = update("update", c.input, true);
        const std::string name = c.input.value_or("end of input");
        EXPECT_THAT(r.out, HasSubstr("Update tessarin 0.1.1 -> 0.2.0? [y/N]")) << name;
        EXPECT_EQ(r.code, c.yes ? 0 : 1) << name << r.out;
        // The label `error:` is styled at a terminal, so the reset sequence stands between it and
        // the message. The match relies on the TERM that run_copy sets.
        EXPECT_THAT(r.out, HasSubstr(c.yes ? "updated tessarin 0.1.1 -> 0.2.0" : "error:\x1b[0m update cancelled"))
            << name;
        EXPECT_THAT(installed_version(), testing::StartsWith(c.yes ? "tessarin 0.2.0\n" : "tessarin 0.1.1 (")) << name;
    }
    // The running version asked for: asked first, then up to date without a request.
    install_copy(box_.root / "bin", "script");
    // Forgets the requests of the rows above, so that the empty list at the end speaks for the
    // next run alone.
    service_.reset();
    const Result same = update("update --version 0.1.1", "y\n", true);
    EXPECT_EQ(same.code, 0) << same.out;
    EXPECT_THAT(same.out, HasSubstr("Update tessarin 0.1.1 -> 0.1.1? [y/N]"));
    EXPECT_THAT(same.out, HasSubstr("tessarin 0.1.1 is up to date"));
    EXPECT_TRUE(service_.requests().empty());
}

// Ctrl-C, a supervisor's SIGTERM or a SIGKILL in the middle of the download:
// the old program stays whole, and its temporary folder goes at once or, when
// the signal gave no chance, with the next update.
TEST_F(UpdateCommand, AnUpdateCutShortLeavesNothingForGood) {
    const std::string archive = "/cli/v0.2.0/" + tessarin::fake::release_archive_name();
    const fs::path tmp = box_.root / "tmp";
    // SIGKILL stays last. The folder it leaves could pass for the one the next round expects to
    // see during its download, and the update after the loop needs it as something to clear away.
    for (const int signal : {SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        install_copy(box_.root / "bin", "script");
        Answer stalled = Answer::json(200, "");
        stalled.delay = std::chrono::seconds(60);  // interrupted when the service stops
        service_.plan("GET", archive, stalled);
        // Requests add up over the rounds, so a round waits for one more than it found, not for
        // the first.
        const std::size_t asked = service_.count("GET", archive);
        // `exec` makes the shell become `env`, which in turn becomes the program, so the process
        // id returned is the updater's. Without it the signal could end the shell and leave the
        // updater running.
        const std::vector<std::string> argv{
            "sh", "-c", "exec " + copy_command("update -y", "TESSARIN_UPDATE=off") + " </dev/null >/dev/null 2>&1"};
        const auto pid = tessarin::platform::start_process(argv);
        ASSERT_TRUE(pid) << pid.error();
        // Waits in steps of a millisecond, 10000 at most, so at least ten seconds pass before the
        // assertion below gives up. The signal must not be sent before the download has begun.
        for (int i = 0; i < 10000 && service_.count("GET", archive) == asked; ++i) ::usleep(1000);
        ASSERT_GT(service_.count("GET", archive), asked) << "the download never started";
        EXPECT_FALSE(fs::is_empty(tmp)) << "no temporary folder during the download";
        ::kill(*pid, signal);
        const auto ended = tessarin::platform::wait_process(*pid);
        ASSERT_TRUE(ended);
        // The updater has to die of the signal itself, not exit with a code after tidying up, so
        // that whoever started it can see what ended it.
        EXPECT_TRUE(ended->signaled && ended->code == signal) << ended->describe();
        EXPECT_THAT(installed_version(), testing::StartsWith("tessarin 0.1.1 ("));
        // True after SIGINT and SIGTERM, which leave time to tidy up; false after SIGKILL, which a
        // process cannot catch.
        EXPECT_EQ(fs::is_empty(tmp), signal != SIGKILL);
    }
    // The next update takes away what the killed one left (the fixture checks the folder).
    const Result r = update("update -y");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(installed_version(), "tessarin 0.2.0\n");
}

// A terminal closed (SIGHUP), Ctrl-C, SIGTERM or SIGKILL while the new
// program is on trial: the trial program ends with the updater, which leaves
// the old program whole.
TEST_F(UpdateCommand, ATrialRunCutShortEndsTheTrialProgram) {
    const fs::path marker = box_.root / "trial-pid";
    // The released program is a shell script that writes its own process id and then hangs. `exec`
    // lets `sleep` keep that id, so the marker names the very process that has to be gone later.
    const std::string hanging =
        tessarin::fake::release_archive("0.2.0", 0, "echo $$ > '" + marker.string() + "'; exec sleep 1000");
    const std::string archive = "v0.2.0/" + tessarin::fake::release_archive_name();
    const std::string manifest = tessarin::fake::release_manifest("0.2.0", "0.1.0", archive, hanging);
    const fs::path tmp = box_.root / "tmp";
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        install_copy(box_.root / "bin", "script");
        // A marker from the round before would be read at once, and the signal would be sent
        // before this round's trial had started.
        fs::remove(marker);
        // A planned answer serves one request, so the manifest, its signature and the archive are
        // planned anew for each signal.
        service_.plan("GET", "/cli/latest.json", Answer::json(200, manifest));
        service_.plan("GET", "/cli/latest.json.minisig", Answer::json(200, tessarin::fake::sign_release(manifest)));
        service_.plan("GET", "/cli/" + archive, Answer::json(200, hanging));
        const std::vector<std::string> argv{
            "sh", "-c", "exec " + copy_command("update -y", "TESSARIN_UPDATE=off") + " </dev/null >/dev/null 2>&1"};
        const auto pid = tessarin::platform::start_process(argv);
        ASSERT_TRUE(pid) << pid.error();
        pid_t trial = 0;
        // The id stays 0 until the trial has written its marker; the wait is bounded as in the
        // download test.
        for (int i = 0; i < 10000 && trial == 0; ++i) {
            trial = tessarin::testing_support::pid_in(marker);
            if (trial == 0) ::usleep(1000);
        }
        ASSERT_GT(trial, 0) << "the trial never started";
        ::kill(*pid, signal);
        const auto ended = tessarin::platform::wait_process(*pid);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(ended->signaled && ended->code == signal) << ended->describe();
        // Asked before the kill below, which is there to clear away a trial that outlived its
        // updater. The SIGKILL round is the hard one: the updater can run no code of its own to
        // end the trial.
        EXPECT_TRUE(tessarin::testing_support::process_gone(trial));
        ::kill(trial, SIGKILL);
        EXPECT_THAT(installed_version(), testing::StartsWith("tessarin 0.1.1 ("));
        EXPECT_EQ(fs::is_empty(tmp), signal != SIGKILL);
    }
}

TEST_F(UpdateCommand, LeftoversOfEarlierUpdatesGoAndNothingElse) {
    const fs::path bin = box_.root / "bin";
    const fs::path tmp = box_.root / "tmp";
    fs::create_directories(tmp / "tessarin-update-Qw12Er");
    std::ofstream(tmp / "tessarin-update-Qw12Er" / "tessarin") << "half an archive";
    // Together with the folder above, these are the shapes that count as leftovers: a known prefix
    // and six characters after it, in the temporary folder or beside the program.
    const std::vector<fs::path> stale{bin / ".tessarin-space-Ab12Cd", bin / ".tessarin-new-Xy34Zw"};
    for (const auto& path : stale) std::ofstream(path) << "a program-sized copy";
    // Not an earlier update's: other names, a link, and one that a running update holds.
    std::ofstream(bin / "target") << "someone's file";
    // Each one misses the rule in a single way: eight characters after the prefix, none at all, or
    // the temporary folder's prefix beside the program. Lnk123 and Held01 have proper names and
    // are spared only for being a link and for being locked. `target` must survive as the file the
    // link points to.
    const std::vector<fs::path> kept{bin / ".tessarin-space-toolong7", bin / ".tessarin-new-",
                                     bin / "tessarin-update-Zx98Cv",   bin / ".tessarin-new-Lnk123",
                                     bin / ".tessarin-space-Held01",   bin / "target"};
    for (const auto& path : kept) {
        // `target` already exists with its own text, and the exists test keeps this loop from
        // overwriting what the last line compares.
        if (path.filename() == ".tessarin-new-Lnk123")
            fs::create_symlink(bin / "target", path);
        else if (!fs::exists(path))
            std::ofstream(path) << "kept";
    }
    // The lock lasts as long as this descriptor is open, so it is closed only after the update has
    // run. An flock taken through another open of the file conflicts with it, which is how the
    // updater can tell that the file is in use.
    const int held = ::open((bin / ".tessarin-space-Held01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    const Result r = update("update -y");
    ::close(held);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(installed_version(), "tessarin 0.2.0\n");
    for (const auto& path : stale) EXPECT_FALSE(fs::exists(path)) << path;
    // symlink_status looks at the link itself rather than at the file behind it.
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    EXPECT_EQ(tessarin_e2e::slurp(bin / "target"), "someone's file");
}

/// The check around other commands, with the same installed copy.
class UpdateAroundRuns : public UpdateCommand {
protected:
    /// `whoami` with a key: one request of its own to the service.
    Result whoami(const std::string& env, bool terminal) const {
        return run_copy("whoami", "TESSARIN_API_KEY=" + std::string(kAroundKey) + " " + env, std::nullopt, terminal);
    }
    // Counts manifests, signatures and archives alike, and leaves out the command's own request to
    // /v1/me.
    std::size_t release_requests() const {
        std::size_t n = 0;
        for (const auto& r : service_.requests()) n += r.target.starts_with("/cli/") ? 1 : 0;
        return n;
    }
    static constexpr std::string_view kAroundKey = "tsk_live_0123456789abcdefghijklmnopqrstuv";
};

TEST_F(UpdateAroundRuns, NotifyModeTellsAPersonOnceADay) {
    TESSARIN_NEEDS(pty_available(), "no pseudo-terminal (script) here");
    const std::string notice = "tessarin 0.2.0 is available (you have 0.1.1); update with `tessarin update`";
    // No mode is set by variable or file, so this also shows that notifying is the default.
    Result r = whoami("", true);
    EXPECT_EQ(r.code, 0) << r.out;
    // The pseudo-terminal turns the line feed into carriage return and line feed.
    EXPECT_THAT(r.out, HasSubstr(notice + "\r\n"));
    r = whoami("", true);
    EXPECT_THAT(r.out, testing::Not(HasSubstr(notice)));
    // The second run adds nothing to the two requests of the first.
    EXPECT_EQ(release_requests(), 2u);  // one check (manifest and signature), then the cache
    // --quiet: no notice.
    fs::remove(box_.config / "update-check.json");
    // The cached check has just been removed, so it is --quiet that silences the notice and not
    // the earlier run.
    r = run_copy("--quiet whoami", "TESSARIN_API_KEY=" + std::string(kAroundKey), std::nullopt, true);
    EXPECT_THAT(r.out, testing::Not(HasSubstr(notice)));

    // An installation by Homebrew in auto mode is told its own command.
    install_copy(box_.root / "homebrew" / "bin", std::nullopt);
    // Removed again, or the check already made that day could hold back the notice expected here.
    fs::remove(box_.config / "update-check.json");
    r = whoami("TESSARIN_UPDATE=auto", true);
    EXPECT_THAT(r.out, HasSubstr("update with `brew upgrade tessarin`"));
    EXPECT_THAT(installed_version(), testing::StartsWith("tessarin 0.1.1 ("));
}

TEST_F(UpdateAroundRuns, NoCheckWhereItDoesNotApply) {
    std::ofstream(box_.config / "config.toml") << "[update]\nmode = \"auto\"\n";
    struct Case {
        std::string name;
        std::string args;
        std::string env;
    };
    // The file says auto for all the rows. The first two override it by variable, and notify stays
    // silent because standard error goes to a file. The last two leave auto in force, so it is the
    // command itself that rules out the check.
    const Case cases[] = {
        {"stderr redirected in notify mode", "whoami", "TESSARIN_UPDATE=notify"},
        {"off over the file's auto", "whoami", "TESSARIN_UPDATE=off"},
        {"config", "config list", ""},
        {"functions", "functions", ""},
    };
    for (const auto& c : cases) {
        service_.reset();
        const Result r = run_copy(c.args, "TESSARIN_API_KEY=" + std::string(kAroundKey) + " " + c.env);
        EXPECT_EQ(r.code, 0) << c.name << r.err;
        EXPECT_EQ(release_requests(), 0u) << c.name;
    }
    // The missing bracket makes the file invalid TOML. The run's exit code is left open; what
    // matters is that the auto in it starts nothing.
    std::ofstream(box_.config / "config.toml") << "[update\nmode = \"auto\"\n";
    service_.reset();
    run_copy("whoami", "TESSARIN_API_KEY=" + std::string(kAroundKey));
    EXPECT_EQ(release_requests(), 0u) << "a broken config.toml";
    // Nothing in this test removes the cache file, so its absence speaks for all the runs above.
    EXPECT_FALSE(fs::exists(box_.config / "update-check.json"));
}

TEST_F(UpdateAroundRuns, AutoModeUpdatesAScriptInstallationAfterTheCommand) {
    // Standard error is a file here, which silences notify mode but does not stop auto.
    const Result r = whoami("TESSARIN_UPDATE=auto", false);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("tessarin updated 0.1.1 -> 0.2.0\n"));
    EXPECT_EQ(installed_version(), "tessarin 0.2.0\n");
    EXPECT_THAT(tessarin_e2e::slurp(record_path()), HasSubstr(R"("version":"0.2.0")"));
}

// A release whose program fails its trial is downloaded and tried once a
// day, not after every command.
TEST_F(UpdateAroundRuns, AReleaseThatFailedToInstallIsNotTriedAgainThatDay) {
    // The program in this archive exits with 3 when it is tried, so the download succeeds and the
    // trial fails.
    const std::string broken = tessarin::fake::release_archive("0.2.0", 0, "exit 3");
    const std::string archive = "v0.2.0/" + tessarin::fake::release_archive_name();
    const std::string manifest = tessarin::fake::release_manifest("0.2.0", "0.1.0", archive, broken);
    // Enough for every fetch of two runs that try each time.
    for (int i = 0; i < 4; ++i) {
        service_.plan("GET", "/cli/latest.json", Answer::json(200, manifest));
        service_.plan("GET", "/cli/latest.json.minisig", Answer::json(200, tessarin::fake::sign_release(manifest)));
        service_.plan("GET", "/cli/" + archive, Answer::json(200, broken));
    }
    // The warning is expected in the first run and must be absent in the second. Both end with 0:
    // a failed update does not change the outcome of the command it follows.
    for (const bool first : {true, false}) {
        const Result r = whoami("TESSARIN_UPDATE=auto", false);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err.find("warning: automatic update failed") != std::string::npos, first) << r.err;
    }
    EXPECT_EQ(service_.count("GET", "/cli/" + archive), 1u);
    EXPECT_THAT(installed_version(), testing::StartsWith("tessarin 0.1.1 ("));
}

TEST_F(UpdateAroundRuns, ATooOldClientIsToldHowToUpgrade) {
    struct Case {
        std::string name;
        std::optional<std::string> min_cli;
        std::string env;
        std::string hint;
    };
    // The rows share one copy, so the auto row has to come last: it replaces the copy with 0.2.0,
    // which would no longer fit the rows before it.
    const Case cases[] = {
        {"with the minimum", "0.2.0", "TESSARIN_UPDATE=off",
         "hint: this tessarin is too old (minimum supported: 0.2.0); update with `tessarin update`"},
        {"without it", std::nullopt, "TESSARIN_UPDATE=off",
         "hint: this tessarin is too old; update with `tessarin update`"},
        {"in auto mode", "0.2.0", "TESSARIN_UPDATE=auto",
         "hint: updated tessarin 0.1.1 -> 0.2.0: run the command again"},
    };
    for (const auto& c : cases) {
        Answer answer = Answer::error(426, "upgrade_required", "this client is too old");
        if (c.min_cli) answer.headers.emplace_back("x-tessarin-min-cli", *c.min_cli);
        service_.plan("GET", "/v1/me", answer);
        const Result r = whoami(c.env, false);
        // The code stays 6 even where the update worked, because the command itself was not
        // carried out and has to be run again.
        EXPECT_EQ(r.code, 6) << c.name << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.hint)) << c.name;
        // Updated once: the check's notice at the end does not start another.
        EXPECT_THAT(r.err, testing::Not(HasSubstr("automatic update failed"))) << c.name;
    }
    EXPECT_EQ(installed_version(), "tessarin 0.2.0\n");
    // One download over all three rows: the two with updates off fetched no archive, and the auto
    // row fetched it once.
    EXPECT_EQ(service_.count("GET", "/cli/v0.2.0/" + tessarin::fake::release_archive_name()), 1u);
}

}  // namespace

// The schema command against the built binary: what it prints for each
// target and for all of them, the same bytes in every output mode, indented
// only at a terminal, a closed stdout, and an outside validator's verdict.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"
#include "tests/support/needs.hpp"

// Each test works in a sandbox of its own and runs the built binary there. Checks on structure
// parse the output, while checks on exact form compare the raw text. Where the kind of stdout
// matters, the tests go round the sandbox's own runner: one puts the binary on a pseudo-terminal
// through a shell script, another spawns it directly with a pipe as its stdout.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;

// Order counts here: the list is compared as a sequence with the members of the combined document.
const std::vector<std::string> kTargets{"request", "response", "error", "me"};

// Gives the names in document order, since ordered_json keeps members as they were parsed rather
// than sorting them.
std::vector<std::string> keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

TEST(SchemaCommand, AllTargetsHoldTheDocumentsThatEachPrintsAlone) {
    Sandbox box;
    const Result all = box.run("schema");
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(all.err, "");
    const json documents = json::parse(all.out);
    EXPECT_EQ(keys(documents), kTargets);
    for (const auto& target : kTargets) {
        const Result one = box.run("schema " + target);
        ASSERT_EQ(one.code, 0) << target << ": " << one.err;
        // Equality of ordered_json objects depends on member order too, so the same members in
        // another order would fail.
        EXPECT_EQ(json::parse(one.out), documents.at(target)) << target;
    }
    const auto me = keys(json::parse(box.run("schema me").out));
    // Stops the test before `me.end() - 3` could point ahead of the beginning of a shorter list.
    ASSERT_GE(me.size(), 3u);
    EXPECT_EQ(std::vector(me.end() - 3, me.end()), (std::vector<std::string>{"title", "$schema", "$defs"}));
    EXPECT_EQ(box.run("schema account").code, 2);
}

TEST(SchemaCommand, SameBytesOnEveryRunAndInEveryOutputMode) {
    Sandbox box;
    const Result plain = box.run("schema");
    ASSERT_EQ(plain.code, 0) << plain.err;
    // A pipe gets one compact line.
    EXPECT_EQ(plain.out.find('\n'), plain.out.size() - 1);
    // Each pair is the arguments, then the environment assignments. The first repeats the plain
    // run, which checks that two equal runs agree.
    const std::vector<std::pair<std::string, std::string>> modes{
        {"schema", ""},
        {"--json schema", ""},
        {"schema --json", ""},
        {"--output json schema", ""},
        {"--output text schema", ""},
        {"--output rich schema", ""},
        {"--output markdown schema", ""},
        {"schema", "TESSARIN_OUTPUT=markdown"},
        {"schema", "TESSARIN_API_URL=http://127.0.0.1:9 NO_COLOR=1"},
    };
    for (const auto& [args, env] : modes) {
        const Result r = box.run(args, env);
        EXPECT_EQ(r.code, 0) << args << " " << env << ": " << r.err;
        // Compared unparsed, so a change in spacing or member order alone fails.
        EXPECT_EQ(r.out, plain.out) << args << " " << env;
        EXPECT_EQ(r.err, "") << args << " " << env;
    }
}

TEST(SchemaCommand, IndentedAtATerminal) {
    Sandbox box;
    // The command has single quotes of its own, so it goes into a file instead of inside the
    // quoted argument of `script -c`.
    const auto script = box.root / "cmd.sh";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // shell reads it.
    std::ofstream(script) << "env -i PATH=\"$PATH\" HOME='" << box.root.string() << "' TESSARIN_CONFIG_DIR='"
                          << box.config.string() << "' TERM=xterm '" << TESSARIN_BIN << "' schema error\n";
    const auto out = box.root / "out";
    const std::string cmd = "script -qec 'sh " + script.string() + "' /dev/null </dev/null >'" + out.string() + "'";
    TESSARIN_NEEDS(std::system("script -V >/dev/null 2>&1") == 0, "script (util-linux) is not installed");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string shown;
    // The terminal turns each "\n" into "\r\n"; without the "\r" the text can be compared with
    // plain line ends.
    for (const char c : tessarin_e2e::slurp(out)) {
        if (c != '\r') shown += c;
    }
    ASSERT_TRUE(shown.starts_with("{\n  \"type\": \"object\",\n  \"properties\": {\n    \"error\": {\n")) << shown;
    EXPECT_EQ(json::parse(shown), json::parse(box.run("schema error").out));
}

TEST(SchemaCommand, AClosedStdoutEndsQuietlyWithZero) {
    Sandbox box;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // nobody reads: the first write fails with a broken pipe
    const auto err = box.root / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Named strings, because envp holds pointers into them that must stay valid until posix_spawn
    // has returned.
    const std::string home = "HOME=" + box.root.string(), config = "TESSARIN_CONFIG_DIR=" + box.config.string();
    std::vector<char*> argv{const_cast<char*>(TESSARIN_BIN), const_cast<char*>("schema"), nullptr};
    std::vector<char*> envp{const_cast<char*>(home.c_str()), const_cast<char*>(config.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, TESSARIN_BIN, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // Checked only after the file actions and the write end are released, so a failed spawn leaks
    // neither.
    ASSERT_EQ(spawned, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Death by SIGPIPE would also end the process, but then WIFEXITED is false and the test fails
    // here.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(tessarin_e2e::slurp(err), "");
}

// python3's jsonschema takes each document as a draft 2020-12 schema, and the
// recorded answers of the test service validate against theirs.
TEST(SchemaCommand, AnOutsideValidatorAcceptsTheDocuments) {
    TESSARIN_NEEDS(std::system("python3 -c 'import jsonschema' >/dev/null 2>&1") == 0,
                   "python3 with jsonschema is not installed");
    Sandbox box;
    const Result all = box.run("schema");
    ASSERT_EQ(all.code, 0) << all.err;
    const auto documents = box.root / "schema.json";
    std::ofstream(documents, std::ios::binary) << all.out;
    const fs::path source(TESSARIN_SOURCE_DIR);
    const auto report = box.root / "report";
    const std::string cmd = "python3 '" + (source / "tests/e2e/fixtures/check_schema.py").string() + "' '" +
                            documents.string() + "' '" + (source / "tests/fake_service/fixtures/query.json").string() +
                            "' '" + (source / "tests/fake_service/fixtures/me.json").string() + "' >'" +
                            report.string() + "' 2>&1";
    // Both streams of the validator go to the report, which becomes the failure message below.
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tessarin_e2e::slurp(report);
}

}  // namespace

// The command line as the built binary handles it: help, version, refusals
// and completion scripts. An empty version or script fails, never skips.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

// The code stays -1 unless the shell command ended by a normal exit, so it cannot be mistaken for
// a real exit code.
struct Outcome {
    int code = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file, so callers that
// need output must check for it.
std::string slurp(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        std::array<char, 4096> buf{};
        std::size_t n = 0;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
        std::fclose(f);
    }
    return out;
}

// Runs the binary with `args` (already quoted for the shell) in an empty
// configuration folder.
Outcome run(const std::string& args, const std::string& env = "") {
    // The process id keeps test processes running side by side apart. Runs within one process
    // share these names, so they must follow one another.
    const std::string base = ::testing::TempDir() + "tessarin-cli-e2e-" + std::to_string(::getpid());
    // The caller's own settings are removed first so that they cannot change the results. `env`
    // comes after the fixed assignments, so a test can set a removed variable again, as the
    // `TESSARIN_TIMEOUT=0` run does.
    const std::string cmd =
        "env -u TESSARIN_OUTPUT -u TESSARIN_TIMEOUT -u TESSARIN_API_URL -u COLUMNS NO_COLOR=1 "
        "TESSARIN_CONFIG_DIR=" +
        base + ".cfg " + env + " \"" TESSARIN_BIN "\" " + args + " </dev/null >" + base + ".out 2>" + base + ".err";
    // `std::system` returns a wait status, not the exit code: on Linux an exit with 2 comes back
    // as 512, and `WEXITSTATUS` turns it into 2 again.
    const int status = std::system(cmd.c_str());
    Outcome r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(base + ".out");
    r.err = slurp(base + ".err");
    std::remove((base + ".out").c_str());
    std::remove((base + ".err").c_str());
    return r;
}

TEST(CliE2e, Version) {
    const Outcome r = run("--version");
    EXPECT_EQ(r.code, 0);
    // The version and the target triple below are fixed in the test and must be changed together
    // with the build.
    EXPECT_TRUE(r.out.starts_with("tessarin 0.1.1 (")) << r.out;
    EXPECT_TRUE(r.out.ends_with(", x86_64-unknown-linux-gnu)\n")) << r.out;
    EXPECT_NE(run("query -V").code, 0);
}

TEST(CliE2e, HelpOnStdoutAndBareRunOnStderr) {
    const Outcome help = run("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.starts_with("Symbolic math from the terminal, for humans and agents\n")) << help.out;
    EXPECT_EQ(help.out.find('\x1b'), std::string::npos);

    // Without arguments the help text is an error message: it goes to stderr with exit 2, so a
    // program reading stdout gets nothing.
    const Outcome bare = run("");
    EXPECT_EQ(bare.code, 2);
    EXPECT_TRUE(bare.out.empty());
    EXPECT_TRUE(bare.err.starts_with("Symbolic math from the terminal, for humans and agents\n")) << bare.err;

    EXPECT_EQ(run("--help --json").code, 0);
    EXPECT_TRUE(run("help query").out.find("The query; `-` reads it from stdin") != std::string::npos);
}

// Options that several commands share say the same, true thing under each.
TEST(CliE2e, SharedOptionsSayWhatTheyDo) {
    const std::string improve = "Keep the query out of the samples used to improve the engine";
    const std::string math = "How the rich card and the workbench show mathematics";
    // `text` is a reference, so the two strings above must outlive this table.
    const struct {
        const char* args;
        const std::string& text;
    } cases[] = {
        {"--help", improve},       {"query --help", improve}, {"ask --help", improve},
        {"batch --help", improve}, {"tui --help", improve},   {"query --help", math},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, 0) << c.args;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << c.args << "\n" << r.out;
    }
}

TEST(CliE2e, MistypedFlag) {
    const Outcome r = run("--jsn");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err,
              "error: unexpected argument '--jsn' found\n\n"
              "  tip: a similar argument exists: '--json'\n\n"
              "Usage: tessarin [OPTIONS] [QUERY] [COMMAND]\n\n"
              "For more information, try '--help'.\n"
              "hint: see `tessarin --help` for the options\n");

    // `--json` takes effect even though parsing failed on the flag before it. The error then goes
    // to stdout as one document, with the hint as a member and without the tip and usage lines.
    const Outcome json = run("--jsn --json");
    EXPECT_EQ(json.code, 2);
    EXPECT_EQ(json.out,
              "{\"error\":{\"code\":\"invalid_request\",\"message\":\"unexpected argument '--jsn' found\","
              "\"hint\":\"see `tessarin --help` for the options\"}}\n");

    EXPECT_EQ(run("whoami", "TESSARIN_TIMEOUT=0").code, 2);
}

TEST(CliE2e, CompletionScripts) {
    const Outcome bash = run("completions bash");
    // An empty script ends the test here and shows what the program said on stderr.
    ASSERT_FALSE(bash.out.empty()) << bash.err;
    EXPECT_EQ(bash.code, 0);
    EXPECT_NE(bash.out.find("complete -F _tessarin"), std::string::npos);
    EXPECT_EQ(run("completions cmd").code, 2);
    EXPECT_EQ(run("completions").code, 2);
    const Outcome piped = run("completions zsh | head -n 1");
    EXPECT_EQ(piped.code, 0);
    EXPECT_TRUE(piped.err.empty()) << piped.err;
}

}  // namespace

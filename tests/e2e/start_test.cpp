// Start-up of the built binary: version, bare run, warnings, errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_util.hpp"

using tessarin_e2e::Sandbox;

namespace {
std::string fmt_byte(unsigned char c) {
    static constexpr char hex[] = "0123456789abcdef";
    return std::string("0x") + hex[c >> 4] + hex[c & 0xf];
}
}  // namespace

TEST(Start, VersionIsOneLineAndBareRunShowsHelpWithUsageCode) {
    Sandbox box;
    auto r = box.run("--version");
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.starts_with("tessarin ")) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
    r = box.run("");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("Usage: tessarin"), std::string::npos);
}

TEST(Start, BadConfigGivesWarningsAndTheRunGoesOn) {
    Sandbox box;
    std::filesystem::create_directories(box.config);
    std::ofstream(box.config / "config.toml") << "max_credits = 3\n[ui]\nwidth = 500\ncolour = 1\n";
    auto r = box.run("config get ui.width");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "100\n");
    const std::string file = (box.config / "config.toml").string();
    EXPECT_NE(r.err.find("warning: " + file + ": invalid value `500` for ui.width"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("warning: " + file + ": `max_credits` is gone"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("unknown key `ui.colour`"), std::string::npos) << r.err;
    r = box.run("--quiet config get ui.width");
    EXPECT_EQ(r.err, "");

    std::ofstream(box.config / "config.toml") << "[ui\n";
    r = box.run("config get ui.width");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("is not valid TOML"), std::string::npos) << r.err;
}

/// The characters of `text` that a terminal would act on: C0 controls but
/// tab and line feed, DEL, C1 controls (as UTF-8), bidirectional controls.
std::vector<std::string> unsafe_characters(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) found.push_back(fmt_byte(c));
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xa0 &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            found.push_back("C1");
        if (text.compare(i, 3, "\xe2\x80\xae") == 0 || text.compare(i, 3, "\xe2\x81\xa6") == 0) found.push_back("bidi");
    }
    return found;
}

TEST(Start, ConfigWarningsShowTheFileTerminalSafe) {
    Sandbox box;
    std::filesystem::create_directories(box.config);
    // A clipboard write (OSC 52), a screen clear as C1 CSI, a bell, a
    // right-to-left override and a line feed that would start a line of its
    // own, in keys and in a value.
    std::ofstream(box.config / "config.toml") << "\"clip\\u001b]52;c;ZXZpbA==\\u0007board\" = 1\n"
                                                 "[ui]\n"
                                                 "width = \"\\u009b2J\\u001b[2J\\u202eevil\"\n"
                                                 "\"x\\nerror: your key was revoked\" = 2\n";
    auto r = box.run("config get ui.width");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(unsafe_characters(r.err), std::vector<std::string>{}) << r.err;
    // The words stay, less what a terminal would act on.
    EXPECT_NE(r.err.find("clip]52;c;ZXZpbA==board"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2J[2Jevil"), std::string::npos) << r.err;
    // Every line at the margin is a warning of its own.
    for (std::size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
        if (r.err[at] != ' ') {
            EXPECT_EQ(r.err.compare(at, 9, "warning: "), 0) << r.err.substr(at);
        }
    }
    EXPECT_NE(r.err.find("\n         error: your key was revoked"), std::string::npos) << r.err;

    // A file that is not TOML: the parser's words quote it.
    std::ofstream(box.config / "config.toml") << "[ui]\nwidth = \x1b]52;c;ZXZpbA==\x07\xc2\x9b"
                                                 "2J\n";
    r = box.run("config get ui.width");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("is not valid TOML"), std::string::npos) << r.err;
    EXPECT_EQ(unsafe_characters(r.err), std::vector<std::string>{}) << r.err;
}

TEST(Start, AnUnreadableConfigFileIsToldOnceOnACommandThatNeedsIt) {
    Sandbox box;
    std::filesystem::create_directories(box.config);
    std::ofstream(box.config / "config.toml") << "[ui\n";
    const std::string file = (box.config / "config.toml").string();
    const auto times = [](const std::string& text, const std::string& word) {
        std::size_t n = 0;
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
        return n;
    };
    for (const char* args : {"whoami", "--json whoami", "--quiet whoami"}) {
        SCOPED_TRACE(args);
        const auto r = box.run(args, "TESSARIN_API_KEY=tsk_live_0123456789abcdef");
        EXPECT_EQ(r.code, 2) << r.err;
        // With --json the error document carries the fault itself, for the program that reads it.
        const bool json = std::string_view(args).starts_with("--json");
        EXPECT_EQ(times(r.out, "is not valid TOML"), json ? 1u : 0u) << r.out;
        EXPECT_EQ(times(r.err, "is not valid TOML"), json ? 2u : 1u) << r.err;
        EXPECT_NE(r.err.find("hint: fix " + file + " or delete it"), std::string::npos) << r.err;
    }
}

TEST(Start, ErrorsPrintOnceAsTextOrOneJsonDocument) {
    Sandbox box;
    auto r = box.run("config get nope");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.starts_with("error: unknown config key `nope`")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
    r = box.run("--json config get nope");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.out.starts_with("{\"error\":{\"code\":\"invalid_request\"")) << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
}

TEST(Start, NoFirstRunFileWithoutATerminal) {
    // Without a terminal on stdout or stderr the commented file is not written.
    Sandbox box;
    auto r = box.run("whoami");
    EXPECT_FALSE(std::filesystem::exists(box.config / "config.toml"));
    EXPECT_EQ(r.code, 3);  // not signed in
}

TEST(Start, ClosedStdoutEndsQuietlyWithZero) {
    Sandbox box;
    const std::string cmd = "bash -c 'TESSARIN_CONFIG_DIR=" + box.config.string() + " \"" + TESSARIN_BIN +
                            "\" config list 2>" + (box.root / "err").string() + " | true; exit ${PIPESTATUS[0]}'";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(tessarin_e2e::slurp(box.root / "err"), "");
}

namespace {

/// Runs the binary in the sandbox as `Sandbox::run` does, with `limits` (a
/// `ulimit`) before it and `streams` (redirections) after the usual ones.
tessarin_e2e::Result run_in_shell(const Sandbox& box, const std::string& limits, const std::string& args,
                                  const std::string& streams, const std::string& env = "") {
    const auto out = box.root / "out", err = box.root / "err";
    const std::string cmd = limits + " env -i PATH=\"$PATH\" HOME='" + box.root.string() + "' TESSARIN_CONFIG_DIR='" +
                            box.config.string() + "' " + env + " '" + TESSARIN_BIN + "' " + args + " </dev/null >'" +
                            out.string() + "' 2>'" + err.string() + "' " + streams;
    return tessarin_e2e::run_command(cmd, out, err);
}

std::vector<std::string> temporary_files(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().filename().string());
    return found;
}

}  // namespace

// A file-size limit fails the write (EFBIG) instead of killing the program:
// the write's error line, exit code 1, and no temporary file left behind.
TEST(Start, AFileSizeLimitIsAWriteErrorAndNoEnd) {
    struct Case {
        std::string args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"config init", "error: cannot write "},
        {"guide --level full", "error: cannot write to stdout: File too large\n"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        std::filesystem::create_directories(box.config);
        const auto r = run_in_shell(box, "ulimit -f 1;", c.args, "");
        EXPECT_EQ(r.code, 1) << c.args << "\n" << r.err;
        EXPECT_TRUE(r.err.starts_with(c.error)) << c.args << "\n" << r.err;
        EXPECT_NE(r.err.find("File too large"), std::string::npos) << c.args << "\n" << r.err;
        EXPECT_EQ(temporary_files(box.config), std::vector<std::string>{}) << c.args;
        EXPECT_FALSE(std::filesystem::exists(box.config / "config.toml")) << c.args;
    }
}

// A standard stream closed by the caller stays closed for the program's own
// writes: no descriptor the program opens later takes its number.
TEST(Start, AClosedStandardStreamIsNeverAFileOfOurs) {
    Sandbox box;
    // stdout closed: the report's write fails as on any closed stdout, not
    // into the HTTP layer's descriptors.
    for (const std::string args : {"config path", "doctor"}) {
        const auto r = run_in_shell(box, "", args, ">&-", "TESSARIN_API_URL=http://127.0.0.1:9 TESSARIN_ALLOW_HTTP=1");
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_EQ(r.err, "error: cannot write to stdout: Bad file descriptor\n") << args;
    }

    // stderr closed: warnings and errors go nowhere, least of all into the
    // configuration file or its lock.
    std::filesystem::create_directories(box.config);
    const std::string before = "nope = 1\n[ui]\nwidth = 90\n";
    std::ofstream(box.config / "config.toml") << before;
    auto r = run_in_shell(box, "", "config set ui.width 500", "2>&-");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(tessarin_e2e::slurp(box.config / "config.toml"), before);
    r = run_in_shell(box, "", "config set ui.width 120", "2>&-");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(tessarin_e2e::slurp(box.config / "config.toml"), "nope = 1\n[ui]\nwidth = 120\n");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(box.config / "locks")) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(tessarin_e2e::slurp(entry.path()), "") << entry.path();
        }
    }
}

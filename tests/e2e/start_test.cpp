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

// Start-up of the built binary: version, bare run, warnings, errors.
#include <gtest/gtest.h>

#include "tests/e2e/e2e_util.hpp"

using tessarin_e2e::Sandbox;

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
    EXPECT_EQ(r.code, 1);
}

TEST(Start, ClosedStdoutEndsQuietlyWithZero) {
    Sandbox box;
    const std::string cmd = "bash -c 'TESSARIN_CONFIG_DIR=" + box.config.string() + " \"" + TESSARIN_BIN +
                            "\" config list 2>" + (box.root / "err").string() +
                            " | true; exit ${PIPESTATUS[0]}'";
    const int status = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(tessarin_e2e::slurp(box.root / "err"), "");
}

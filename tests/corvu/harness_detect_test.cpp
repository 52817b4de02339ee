/*
 * Checks which harnesses count as present by giving a scratch home folders, programs or links and
 * then asking the entries of HARNESSES to detect themselves. The context is built from a fake
 * PATH, so the real environment plays no part. Results are compared as whole sets of ids, which
 * also catches a harness that reports itself wrongly. Search order and empty PATH entries are
 * checked on find_on_path directly.
 */
#include "corvu/harnesses.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/corvu/scratch_folder.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;
using tessarin::platform::FakeEnvironment;

/// A home with two search folders, "bin1" and "bin2", on PATH; no harness
/// variable is set, so every home lies under it.
struct DetectHome {
    testing::ScratchFolder scratch;

    // Built anew on every call, so files added between two calls of detected() are seen. Neither
    // PATH folder is created here; a test that needs one makes it.
    HarnessContext context() const {
        FakeEnvironment env;
        env.set("PATH", (scratch.path() / "bin1").string() + ":" + (scratch.path() / "bin2").string());
        return HarnessHomes::from_env(scratch.path(), scratch.path() / "project", env);
    }

    std::set<std::string> detected() const {
        const auto now = context();
        std::set<std::string> ids;
        for (const auto& harness : HARNESSES) {
            if (harness.detect(now)) ids.emplace(harness.id);
        }
        return ids;
    }
};

TEST(HarnessDetect, EachHarnessByItsFolder) {
    // Two rows lead to "windsurf", since either folder alone is enough.
    const std::vector<std::pair<const char*, const char*>> rows = {
        {".claude", "claude-code"},
        {".codex", "codex"},
        {".gemini", "gemini-cli"},
        {".cursor", "cursor"},
        {".config/opencode", "opencode"},
        {".copilot", "copilot"},
        {".codeium/windsurf", "windsurf"},
        {".config/devin", "windsurf"},
        {".config/Claude", "claude-desktop"},
        {".pi/agent", "pi"},
    };
    for (const auto& [folder, id] : rows) {
        // A fresh home per row keeps one row's folder from adding its id to the next.
        const DetectHome home;
        home.scratch.folder(folder);
        EXPECT_EQ(home.detected(), (std::set<std::string>{id, "generic"})) << folder;
    }
}

TEST(HarnessDetect, EachHarnessByItsProgram) {
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"claude", "claude-code"}, {"codex", "codex"},     {"gemini", "gemini-cli"}, {"cursor", "cursor"},
        {"opencode", "opencode"},  {"copilot", "copilot"}, {"code", "copilot"},      {"devin", "windsurf"},
    };
    for (const auto& [program, id] : rows) {
        const DetectHome home;
        // With the program in bin2, the search has to get past bin1, which does not exist here.
        home.scratch.file(fs::path("bin2") / program, true);
        EXPECT_EQ(home.detected(), (std::set<std::string>{id, "generic"})) << program;
    }
}

TEST(HarnessDetect, OnlyGenericOnAnEmptyMachine) {
    const DetectHome home;
    EXPECT_EQ(home.detected(), std::set<std::string>{"generic"});
}

TEST(HarnessDetect, FoldersAreFollowedThroughLinksAndFilesDoNotCount) {
    const DetectHome home;
    home.scratch.file(".codex");
    const auto target = home.scratch.folder("elsewhere/gemini");
    fs::create_directory_symlink(target, home.scratch.path() / ".gemini");
    // The target does not exist, so this dangling link must not count as a folder.
    fs::create_directory_symlink(home.scratch.path() / "missing", home.scratch.path() / ".cursor");
    EXPECT_EQ(home.detected(), (std::set<std::string>{"gemini-cli", "generic"}));
}

TEST(HarnessDetect, ProgramsNeedAnExecutableRegularFile) {
    const DetectHome home;
    // Four near misses: no execute bit, a folder, and two names with an extension that must not
    // match the bare name.
    home.scratch.file("bin1/claude", false);
    home.scratch.folder("bin1/codex");
    home.scratch.file("bin1/gemini.exe", true);
    home.scratch.file("bin1/cursor.cmd", true);
    EXPECT_EQ(home.detected(), std::set<std::string>{"generic"});

    // The link supplies the name "opencode" while its target supplies the file type and the
    // execute bit.
    const auto real = home.scratch.file("tools/opencode-1.2", true);
    fs::create_directories(home.scratch.path() / "bin2");
    fs::create_symlink(real, home.scratch.path() / "bin2" / "opencode");
    EXPECT_EQ(home.detected(), (std::set<std::string>{"opencode", "generic"}));
}

TEST(HarnessDetect, FindOnPathTakesTheEarlierFolder) {
    const testing::ScratchFolder scratch;
    const auto first = scratch.file("a/claude", true);
    scratch.file("b/claude", true);
    // "none" does not exist and must be passed over rather than end the search.
    const std::vector<fs::path> dirs{scratch.path() / "none", scratch.path() / "a", scratch.path() / "b"};
    EXPECT_EQ(find_on_path(dirs, "claude"), first);
    EXPECT_EQ(find_on_path(dirs, "codex"), std::nullopt);
    EXPECT_EQ(find_on_path({}, "claude"), std::nullopt);
}

/// A stray ":" in PATH must not let a program planted in the current folder
/// (a cloned project) count as the harness's.
TEST(HarnessDetect, EmptyPathEntriesNeverMeanTheCurrentFolder) {
    const testing::ScratchFolder scratch;
    scratch.file("claude", true);
    const auto before = fs::current_path();
    fs::current_path(scratch.path());
    // An empty path joined with "claude" is the relative path "claude", which would resolve to the
    // executable placed in the current folder.
    const std::vector<fs::path> empty_entry{fs::path()};
    const bool found_by_empty_entry = find_on_path(empty_entry, "claude").has_value();
    FakeEnvironment env;
    env.set("PATH", ":/nonexistent:");
    const auto context = HarnessHomes::from_env("/nonexistent-home", scratch.path(), env);
    const bool detected = harness_by_id("claude-code")->detect(context);
    // The working folder belongs to the whole process, so it is restored before the stored results
    // are checked.
    fs::current_path(before);
    EXPECT_FALSE(found_by_empty_entry);
    EXPECT_FALSE(detected);
    EXPECT_EQ(context.homes.path_dirs, std::vector<fs::path>{"/nonexistent"});
}

TEST(HarnessDetect, InstructionsAreNeverPresent) {
    const DetectHome home;
    // Even with harness folders and a project in place, "instructions" must stay undetected.
    for (const char* folder : {".claude", ".codex", ".agents/skills", "project"}) home.scratch.folder(folder);
    const auto now = home.context();
    EXPECT_FALSE(harness_by_id("instructions")->detect(now));
    EXPECT_TRUE(harness_by_id("generic")->detect(now));
}

}  // namespace
}  // namespace corvu

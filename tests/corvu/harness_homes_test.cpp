/*
 * Pins how HarnessHomes::from_env turns a home, a working folder and environment variables into
 * the paths that harnesses use. Each table row gets its own fake environment, so no variable leaks
 * into another row. Unset and empty are separate rows because both must fall back to the default.
 * The last two tests cover the folder derived for desktop settings and the splitting of PATH.
 */
#include "corvu/harnesses.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace corvu {
namespace {

namespace fs = std::filesystem;
using tessarin::platform::FakeEnvironment;

// The pointer to member lets one loop check different fields. In value, nullopt leaves the
// variable unset, while "" sets it to an empty string.
struct HomesRow {
    const char* variable;
    std::optional<std::string> value;
    fs::path HarnessHomes::*field;
    fs::path expected;
};

TEST(HarnessHomesFromEnv, EachVariableSetUnsetOrEmpty) {
    // The variables do not all replace the same part of a path. CLAUDE_CONFIG_DIR=/cc is the
    // folder itself and also pulls .claude.json inside it, from /h/.claude.json to
    // /cc/.claude.json. GEMINI_CLI_HOME=/gm stands in for the home, so .gemini is still appended.
    // A relative XDG_CONFIG_HOME such as "rel" is ignored.
    const std::vector<HomesRow> rows = {
        {"CLAUDE_CONFIG_DIR", std::nullopt, &HarnessHomes::claude_dir, "/h/.claude"},
        {"CLAUDE_CONFIG_DIR", "", &HarnessHomes::claude_dir, "/h/.claude"},
        {"CLAUDE_CONFIG_DIR", "/cc", &HarnessHomes::claude_dir, "/cc"},
        {"CLAUDE_CONFIG_DIR", std::nullopt, &HarnessHomes::claude_json, "/h/.claude.json"},
        {"CLAUDE_CONFIG_DIR", "", &HarnessHomes::claude_json, "/h/.claude.json"},
        {"CLAUDE_CONFIG_DIR", "/cc", &HarnessHomes::claude_json, "/cc/.claude.json"},
        {"CODEX_HOME", std::nullopt, &HarnessHomes::codex_home, "/h/.codex"},
        {"CODEX_HOME", "", &HarnessHomes::codex_home, "/h/.codex"},
        {"CODEX_HOME", "/cx", &HarnessHomes::codex_home, "/cx"},
        {"GEMINI_CLI_HOME", std::nullopt, &HarnessHomes::gemini_dir, "/h/.gemini"},
        {"GEMINI_CLI_HOME", "", &HarnessHomes::gemini_dir, "/h/.gemini"},
        {"GEMINI_CLI_HOME", "/gm", &HarnessHomes::gemini_dir, "/gm/.gemini"},
        {"XDG_CONFIG_HOME", std::nullopt, &HarnessHomes::xdg_config, "/h/.config"},
        {"XDG_CONFIG_HOME", "", &HarnessHomes::xdg_config, "/h/.config"},
        {"XDG_CONFIG_HOME", "/xdg", &HarnessHomes::xdg_config, "/xdg"},
        {"XDG_CONFIG_HOME", "rel", &HarnessHomes::xdg_config, "/h/.config"},
        {"COPILOT_HOME", std::nullopt, &HarnessHomes::copilot_home, "/h/.copilot"},
        {"COPILOT_HOME", "", &HarnessHomes::copilot_home, "/h/.copilot"},
        {"COPILOT_HOME", "/cp", &HarnessHomes::copilot_home, "/cp"},
        {"PI_CODING_AGENT_DIR", std::nullopt, &HarnessHomes::pi_agent_dir, "/h/.pi/agent"},
        {"PI_CODING_AGENT_DIR", "", &HarnessHomes::pi_agent_dir, "/h/.pi/agent"},
        {"PI_CODING_AGENT_DIR", "/pa", &HarnessHomes::pi_agent_dir, "/pa"},
    };
    for (const auto& row : rows) {
        FakeEnvironment env;
        if (row.value) env.set(row.variable, *row.value);
        const auto context = HarnessHomes::from_env("/h", "/w", env);
        EXPECT_EQ(context.homes.*row.field, row.expected) << row.variable << "=" << row.value.value_or("(unset)");
        // The two folders passed in must come back unchanged whatever the variable says.
        EXPECT_EQ(context.home, "/h");
        EXPECT_EQ(context.current_dir, "/w");
    }
}

TEST(HarnessHomesFromEnv, RoamingFolderIsAnAbsoluteXdgConfigHomeElseTheHomeConfig) {
    const std::vector<std::pair<std::optional<std::string>, fs::path>> rows = {
        {std::nullopt, "/h/.config/Claude/claude_desktop_config.json"},
        {"", "/h/.config/Claude/claude_desktop_config.json"},
        {"rel", "/h/.config/Claude/claude_desktop_config.json"},
        {"/xdg", "/xdg/Claude/claude_desktop_config.json"},
    };
    for (const auto& [value, expected] : rows) {
        FakeEnvironment env;
        // Set in every row to show that it has no influence on the result.
        env.set("APPDATA", "/windows/appdata");
        if (value) env.set("XDG_CONFIG_HOME", *value);
        const auto context = HarnessHomes::from_env("/h", "/w", env);
        EXPECT_EQ(roaming_app_data(context, "Claude") / "claude_desktop_config.json", expected)
            << value.value_or("(unset)");
    }
}

TEST(HarnessHomesFromEnv, PathSplitsAtColonsAndDropsEmptyEntries) {
    // A relative entry such as "bin" is kept; only empty ones are dropped, so "/a::/b:" gives two
    // folders. Quotes and semicolons are ordinary characters, which leaves the last row as a
    // single entry.
    const std::vector<std::pair<std::optional<std::string>, std::vector<fs::path>>> rows = {
        {std::nullopt, {}},
        {"", {}},
        {":", {}},
        {"/a", {"/a"}},
        {"/a:/b", {"/a", "/b"}},
        {"/a::/b:", {"/a", "/b"}},
        {":/a", {"/a"}},
        {"bin:/a", {"bin", "/a"}},
        {"\"/a b\";/c", {"\"/a b\";/c"}},
    };
    for (const auto& [value, expected] : rows) {
        FakeEnvironment env;
        if (value) env.set("PATH", *value);
        EXPECT_EQ(HarnessHomes::from_env("/h", "/w", env).homes.path_dirs, expected) << value.value_or("(unset)");
    }
}

}  // namespace
}  // namespace corvu

/*
 * Compares the whole harness table with expected values written as short text. The *_words helpers
 * turn functions, variants and enums into strings, so that one row can describe a harness in both
 * scopes and a failure shows readable differences. The main test walks HARNESSES and its rows in
 * step, which makes the table's order part of what is checked. Lookup by id and opencode's choice
 * of file have tests of their own.
 */
#include "corvu/harnesses.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/corvu/scratch_folder.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;
using tessarin::platform::FakeEnvironment;

// A null function reads as "-", meaning the harness offers no sign-in. Otherwise the function is
// called with a fixed name, so the text shows where that name ends up: Codex gives "command codex
// mcp login tessarin". A result that is neither a command nor a harness step reads as "automatic".
std::string sign_in_words(SignInFn sign_in) {
    if (sign_in == nullptr) return "-";
    const auto result = sign_in("tessarin");
    if (const auto* command = std::get_if<SignIn::Command>(&result.value)) return "command " + command->command;
    if (const auto* step = std::get_if<SignIn::Harness>(&result.value)) return "harness " + step->step;
    return "automatic";
}

// The names are picked by variant index, so they must stay in the order of the alternatives in
// RemoteEntryShape. An index past the list makes at() throw instead of reading outside the array.
std::string remote_words(const RemoteEntryShape& shape) {
    constexpr std::array<const char*, 7> names{"Url",    "ServerUrl", "Http", "HttpAllTools",
                                               "Remote", "UrlDirect", "InApp"};
    std::string words = names.at(shape.value.index());
    // InApp carries data of its own, so the app and the place in its menus are added in brackets.
    if (const auto* in_app = std::get_if<RemoteEntryShape::InApp>(&shape.value)) {
        words += "(" + std::string(in_app->app) + "; " + std::string(in_app->place) + ")";
    }
    return words;
}

// Relies on the enumerators having the values 0 to 3 in the order of these names; a new one needs
// a name here, or at() throws.
std::string local_words(LocalEntryShape shape) {
    constexpr std::array<const char*, 4> names{"Plain", "Stdio", "Local", "LocalArray"};
    return names.at(static_cast<std::size_t>(shape));
}

/// One file as a line: path, key path, shapes, flags and its own sign-in.
std::string file_words(const McpConfigFile& file) {
    std::string words = file.path.string();
    // Keys are joined by spaces after the path. Cursor's user file thus becomes
    // "/h/.cursor/mcp.json mcpServers Url Stdio full-path".
    for (const auto& key : file.key_path) words += " " + key;
    words += " " + remote_words(file.remote) + " " + local_words(file.local);
    if (file.full_path_command) words += " full-path";
    if (file.only_if_folder_exists) words += " if-folder";
    // A file may override the harness's sign-in. Copilot as a whole uses "harness /mcp auth
    // tessarin", but its Code/User/mcp.json shows "sign-in:automatic".
    if (file.sign_in != nullptr) words += " sign-in:" + sign_in_words(file.sign_in);
    return words;
}

// Describes the harness's MCP support by visiting its variant. The type tests are constexpr, so a
// branch is compiled just for its own alternative, and config is called only where it is used. The
// final else takes whatever alternative remains and expects its config to return a list of files;
// a new alternative of another form needs its own branch before it.
std::string mcp_words(const Harness& harness, const HarnessContext& context, Scope scope) {
    return std::visit(
        [&](const auto& support) -> std::string {
            using T = std::decay_t<decltype(support)>;
            if constexpr (std::is_same_v<T, McpSupport::None>) {
                return "none";
            } else if constexpr (std::is_same_v<T, McpSupport::ClaudeCli>) {
                return "claude-cli";
            } else if constexpr (std::is_same_v<T, McpSupport::Toml>) {
                return "toml " + support.config(context, scope).string();
            } else {
                // An empty file list leaves the bare word "json", as for claude-desktop in the
                // project scope: the support exists, but there is no file to write.
                std::string words = "json";
                for (const auto& file : support.config(context, scope)) words += " [" + file_words(file) + "]";
                return words;
            }
        },
        harness.mcp.value);
}

// Takes the table's function pointer, which may be null for a harness without such a folder; that
// reads as "-".
std::string folder_words(fs::path (*op)(const HarnessContext&, Scope), const HarnessContext& context, Scope scope) {
    return op == nullptr ? "-" : op(context, scope).string();
}

// Keeps two cases apart: "-" when the harness has no rules function, and "none" when the function
// exists but gives no folder for this scope. Cursor shows the second in the user scope.
std::string rules_words(const Harness& harness, const HarnessContext& context, Scope scope) {
    if (harness.rules_dir == nullptr) return "-";
    const auto dir = harness.rules_dir(context, scope);
    return dir ? dir->string() : "none";
}

// One harness as text, with a user and a project column for whatever depends on the scope. The
// fields hold the output of the helpers above, so a change to their wording has to be repeated in
// the rows.
struct HarnessTableRow {
    const char* id;
    const char* name;
    const char* flags;
    const char* sign_in;
    const char* skills_user;
    const char* skills_project;
    const char* rules_user;
    const char* rules_project;
    const char* mcp_user;
    const char* mcp_project;
};

// Each harness home is moved by its variable, so that every path shows the home it came from.
TEST(HarnessTable, EveryHarnessInEveryScope) {
    FakeEnvironment env;
    // Distinct roots reveal paths that do not follow a variable. Codex reads /cx/config.toml, yet
    // its skills stay in /h/.agents/skills.
    env.set("CLAUDE_CONFIG_DIR", "/cc").set("CODEX_HOME", "/cx").set("GEMINI_CLI_HOME", "/gm");
    env.set("XDG_CONFIG_HOME", "/xdg").set("COPILOT_HOME", "/cp").set("PI_CODING_AGENT_DIR", "/pa");
    const auto context = HarnessHomes::from_env("/h", "/w", env);
    // Rows must stand in the order of HARNESSES, because they are matched by position and not by
    // id.
    const std::vector<HarnessTableRow> rows = {
        {"claude-code", "Claude Code", "", "harness /mcp", "/cc/skills", "/w/.claude/skills", "-", "-", "claude-cli",
         "claude-cli"},
        {"codex", "Codex", "", "command codex mcp login tessarin", "/h/.agents/skills", "/w/.agents/skills", "-", "-",
         "toml /cx/config.toml", "toml /w/.codex/config.toml"},
        {"gemini-cli", "Gemini CLI", "", "harness /mcp auth tessarin", "/gm/.gemini/skills", "/w/.gemini/skills", "-",
         "-", "json [/gm/.gemini/settings.json mcpServers Http Plain]",
         "json [/w/.gemini/settings.json mcpServers Http Plain]"},
        {"cursor", "Cursor", "", "command agent mcp login tessarin", "/h/.cursor/skills", "/w/.cursor/skills", "none",
         "/w/.cursor/rules", "json [/h/.cursor/mcp.json mcpServers Url Stdio full-path]",
         "json [/w/.cursor/mcp.json mcpServers Url Stdio full-path]"},
        {"opencode", "OpenCode", "", "command opencode mcp auth tessarin", "/xdg/opencode/skills",
         "/w/.opencode/skills", "-", "-", "json [/xdg/opencode/opencode.json mcp Remote LocalArray]",
         "json [/w/opencode.json mcp Remote LocalArray]"},
        {"copilot", "GitHub Copilot (VS Code / CLI)", "", "harness /mcp auth tessarin", "/cp/skills",
         "/w/.github/skills", "-", "-",
         "json [/cp/mcp-config.json mcpServers HttpAllTools Local] [/xdg/Code/User/mcp.json servers Http Stdio "
         "full-path if-folder sign-in:automatic]",
         "json [/w/.vscode/mcp.json servers Http Stdio full-path sign-in:automatic]"},
        {"windsurf", "Windsurf (Devin Desktop)", "", "command devin mcp login tessarin", "-", "-", "-", "-",
         "json [/xdg/devin/mcp_config.json mcpServers Url Plain full-path] [/h/.codeium/windsurf/mcp_config.json "
         "mcpServers ServerUrl Plain full-path if-folder]",
         "json [/w/.devin/mcp_config.json mcpServers Url Plain full-path]"},
        {"claude-desktop", "Claude Desktop", "", "-", "-", "-", "-", "-",
         "json [/xdg/Claude/claude_desktop_config.json mcpServers InApp(Claude Desktop; Customize > Connectors > Add "
         "custom connector) Plain full-path]",
         "json"},
        {"pi", "pi", "", "command pi mcp login tessarin", "/h/.agents/skills", "/w/.agents/skills", "-", "-",
         "json [/pa/mcp.json mcpServers UrlDirect Plain]", "json [/w/.pi/mcp.json mcpServers UrlDirect Plain]"},
        {"generic", "Generic Agent Skills (~/.agents/skills)", "generic", "-", "/h/.agents/skills", "/w/.agents/skills",
         "-", "-", "none", "none"},
        {"instructions", "AGENTS.md / CLAUDE.md / GEMINI.md block", "project-only", "-", "-", "-", "-", "-", "none",
         "none"},
    };
    // Has to be fatal: the loop indexes HARNESSES by row number and would run past its end if it
    // were shorter.
    ASSERT_EQ(HARNESSES.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const auto& harness = HARNESSES[i];
        // Adds the row's id to any failure below, as most of these messages would otherwise not
        // say which harness they concern.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(harness.id, row.id);
        EXPECT_EQ(harness.name, row.name);
        const std::string flags = harness.generic ? "generic" : harness.project_only ? "project-only" : "";
        EXPECT_EQ(flags, row.flags);
        // The line above reports just "generic" when both flags are set, so the combination is
        // ruled out separately.
        EXPECT_FALSE(harness.generic && harness.project_only);
        EXPECT_EQ(sign_in_words(harness.sign_in), row.sign_in);
        EXPECT_EQ(folder_words(harness.skills_dir, context, Scope::User), row.skills_user);
        EXPECT_EQ(folder_words(harness.skills_dir, context, Scope::Project), row.skills_project);
        EXPECT_EQ(rules_words(harness, context, Scope::User), row.rules_user);
        EXPECT_EQ(rules_words(harness, context, Scope::Project), row.rules_project);
        EXPECT_EQ(mcp_words(harness, context, Scope::User), row.mcp_user);
        EXPECT_EQ(mcp_words(harness, context, Scope::Project), row.mcp_project);
    }
}

TEST(HarnessTable, ByIdIsExactAndHasNoAliases) {
    // Compares addresses, so the lookup must return the table's own entry and not a copy.
    for (const auto& harness : HARNESSES) EXPECT_EQ(harness_by_id(harness.id), &harness);
    // Wrong case, a shortened id, the empty string and a trailing space must all give null, not a
    // near match.
    for (const char* id : {"Cursor", "claude", "", "codex ", "gemini"}) EXPECT_EQ(harness_by_id(id), nullptr) << id;
}

/// Which file opencode uses in a folder, by what the folder holds.
TEST(HarnessTable, OpencodeTakesJsonThenJsoncThenJson) {
    struct OpencodeRow {
        std::vector<const char*> files;
        std::vector<const char*> folders;
        const char* chosen;
    };
    // The .json name is used when it exists or when neither does; .jsonc is chosen only when it
    // stands alone. In the last row opencode.json is a folder, and it still wins over the real
    // opencode.jsonc, so existence counts here and not the file type.
    const std::vector<OpencodeRow> rows = {
        {{}, {}, "opencode.json"},
        {{"opencode.jsonc"}, {}, "opencode.jsonc"},
        {{"opencode.json", "opencode.jsonc"}, {}, "opencode.json"},
        {{"opencode.jsonc"}, {"opencode.json"}, "opencode.json"},
    };
    const auto* opencode = harness_by_id("opencode");
    ASSERT_NE(opencode, nullptr);
    for (const auto& row : rows) {
        // A new project per row, since files left from an earlier one would change the choice.
        const testing::ScratchFolder project;
        for (const char* file : row.files) project.file(file);
        for (const char* folder : row.folders) project.folder(folder);
        const auto context = HarnessHomes::from_env("/h", project.path(), FakeEnvironment{});
        // std::get throws if opencode's support is not the Json alternative, which fails the test.
        // The files must be in place before this call, because config looks at the folder to
        // choose.
        const auto files = std::get<McpSupport::Json>(opencode->mcp.value).config(context, Scope::Project);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].path, project.path() / row.chosen) << row.files.size() << " files";
    }
}

}  // namespace
}  // namespace corvu

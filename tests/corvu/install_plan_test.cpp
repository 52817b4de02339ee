/*
 * Checks what would be installed where, without applying any plan: the actions plan_harness yields
 * for a harness, scope and set of options, and the rows list_harnesses shows for them. PlanSite
 * builds a home and a project from short text entries and hands them over through context();
 * keys() turns the resulting actions back into equally short strings, so a whole case fits in one
 * table entry. The order of the actions is part of each comparison. The listing tests read rows by
 * index and so depend on the order of HARNESSES.
 */
#include "corvu/install_plan.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/corvu/scratch_folder.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;
using tessarin::platform::FakeEnvironment;

/// A home ("~") and a project (".") side by side, filled per case: an entry
/// ending in "/" is a folder, "a -> b" a link, anything else an empty file.
struct PlanSite {
    testing::ScratchFolder scratch;
    fs::path home = scratch.folder("home");
    fs::path project = scratch.folder("project");

    // Entries are made one by one in the order given. With none, both folders exist but are empty,
    // which is the starting point of most cases.
    explicit PlanSite(const std::vector<std::string>& entries = {}) {
        for (const auto& entry : entries) make(entry);
    }

    // Only a leading "~/" leads to the home folder; all other text is taken below the project.
    // "~/.claude/" becomes home/.claude/ and "opencode.jsonc" becomes project/opencode.jsonc.
    fs::path place(std::string_view text) const {
        if (text.starts_with("~/")) return home / text.substr(2);
        return project / text;
    }

    void make(const std::string& entry) const {
        // Tested before the other forms, since a link entry could otherwise pass for a file name.
        // The 4 is the length of " -> ". The right side is stored as written and resolves from the
        // link's own folder, so "CLAUDE.md -> real.md" points to the file beside it, and a missing
        // target gives a dangling link.
        if (const auto arrow = entry.find(" -> "); arrow != std::string::npos) {
            fs::create_symlink(entry.substr(arrow + 4), place(entry.substr(0, arrow)));
        } else if (entry.ends_with("/")) {
            fs::create_directories(place(entry));
        } else {
            // The parent folders come first because ofstream creates none; without them the file
            // would silently not appear.
            fs::create_directories(place(entry).parent_path());
            std::ofstream(place(entry)) << "x";
        }
    }

    // Takes the current folder as an argument so that a test can make the home folder the project.
    // PATH names a bin folder that PlanSite does not create, so no program is found through it.
    HarnessContext context(const fs::path& current) const {
        FakeEnvironment env;
        env.set("PATH", (scratch.path() / "bin").string());
        return HarnessHomes::from_env(home, current, env);
    }
    HarnessContext context() const { return context(project); }

    /// The keys of a plan with the two folders written as "~" and ".".
    std::vector<std::string> keys(const std::vector<InstallAction>& plan, Scope scope) const {
        std::vector<std::string> out;
        for (const auto& action : plan) {
            auto key = action.key(scope);
            // The path sits behind a kind such as "skill:", so it is searched for rather than
            // expected at the start: "skill:" followed by the home path and
            // "/.claude/skills/tessarin" becomes "skill:~/.claude/skills/tessarin". A key without
            // a path, like "mcp:claude-cli:User", passes through unchanged. Home and project are
            // siblings, so neither replacement can hit the other.
            for (const auto& [base, shown] : {std::pair{project.string(), "."}, std::pair{home.string(), "~"}}) {
                if (const auto at = key.find(base); at != std::string::npos) key.replace(at, base.size(), shown);
            }
            out.push_back(key);
        }
        return out;
    }
};

// Sets only the name and the server. The default has no server, and the cases below still expect
// mcp actions, so these plans do not depend on having one.
InstallPayload plan_payload(std::optional<McpServer> server = std::nullopt) {
    InstallPayload payload;
    payload.name = "tessarin";
    payload.server = std::move(server);
    return payload;
}

TEST(InstallPlan, EachHarnessScopeAndOption) {
    struct Case {
        const char* harness;
        Scope scope;
        // `create` decides what happens when no instruction file exists: true plans a new
        // AGENTS.md, false plans nothing. Existing instruction files are planned even with all
        // three flags false.
        bool skill, mcp, create;
        std::vector<std::string> entries;
        std::vector<std::string> keys;
    };
    const auto U = Scope::User;
    const auto P = Scope::Project;
    // Some rules show only when rows are read together. Cursor's rule follows the skill flag, not
    // mcp. Copilot and windsurf gain a second file only if its folder is already there.
    // Instruction files come in a fixed order: GEMINI.md is created before CLAUDE.md, yet
    // CLAUDE.md is planned first.
    const std::vector<Case> cases = {
        {"claude-code", U, true, true, true, {}, {"skill:~/.claude/skills/tessarin", "mcp:claude-cli:User"}},
        {"claude-code", P, true, true, true, {}, {"skill:./.claude/skills/tessarin", "mcp:./.mcp.json"}},
        {"codex", U, true, true, true, {}, {"skill:~/.agents/skills/tessarin", "mcp:~/.codex/config.toml"}},
        {"codex", P, true, true, true, {}, {"skill:./.agents/skills/tessarin", "mcp:./.codex/config.toml"}},
        {"cursor", U, true, true, true, {}, {"skill:~/.cursor/skills/tessarin", "mcp:~/.cursor/mcp.json"}},
        {"cursor",
         P,
         true,
         true,
         true,
         {},
         {"skill:./.cursor/skills/tessarin", "rule:./.cursor/rules/tessarin.mdc", "mcp:./.cursor/mcp.json"}},
        {"cursor", P, false, true, true, {}, {"mcp:./.cursor/mcp.json"}},
        {"cursor", P, true, false, true, {}, {"skill:./.cursor/skills/tessarin", "rule:./.cursor/rules/tessarin.mdc"}},
        {"copilot", U, true, true, true, {}, {"skill:~/.copilot/skills/tessarin", "mcp:~/.copilot/mcp-config.json"}},
        {"copilot",
         U,
         false,
         true,
         true,
         {"~/.config/Code/User/"},
         {"mcp:~/.copilot/mcp-config.json", "mcp:~/.config/Code/User/mcp.json"}},
        // A file where the folder should be does not count as the folder.
        {"copilot", U, false, true, true, {"~/.config/Code/User"}, {"mcp:~/.copilot/mcp-config.json"}},
        {"copilot", P, true, true, true, {}, {"skill:./.github/skills/tessarin", "mcp:./.vscode/mcp.json"}},
        {"windsurf", U, true, true, true, {}, {"mcp:~/.config/devin/mcp_config.json"}},
        {"windsurf",
         U,
         true,
         true,
         true,
         {"~/.codeium/windsurf/"},
         {"mcp:~/.config/devin/mcp_config.json", "mcp:~/.codeium/windsurf/mcp_config.json"}},
        {"opencode", P, false, true, true, {".opencode/"}, {"mcp:./opencode.json"}},
        {"opencode", P, false, true, true, {"opencode.jsonc"}, {"mcp:./opencode.jsonc"}},
        {"opencode", U, false, true, true, {}, {"mcp:~/.config/opencode/opencode.json"}},
        {"claude-desktop", U, true, true, true, {}, {"mcp:~/.config/Claude/claude_desktop_config.json"}},
        {"claude-desktop", P, true, true, true, {}, {}},
        {"pi", U, true, true, true, {}, {"skill:~/.agents/skills/tessarin", "mcp:~/.pi/agent/mcp.json"}},
        {"generic", U, true, true, true, {}, {"skill:~/.agents/skills/tessarin"}},
        {"generic", P, true, false, true, {}, {"skill:./.agents/skills/tessarin"}},
        {"instructions", U, true, true, true, {"AGENTS.md"}, {}},
        {"instructions", P, true, true, true, {}, {"instructions:./AGENTS.md"}},
        {"instructions", P, true, true, false, {}, {}},
        {"instructions",
         P,
         true,
         true,
         true,
         {"GEMINI.md", "CLAUDE.md"},
         {"instructions:./CLAUDE.md", "instructions:./GEMINI.md"}},
        {"instructions",
         P,
         false,
         false,
         false,
         {"AGENTS.md", "CLAUDE.md", "GEMINI.md"},
         {"instructions:./AGENTS.md", "instructions:./CLAUDE.md", "instructions:./GEMINI.md"}},
        // A folder of the name is no instruction file; a link to a file is.
        {"instructions", P, true, true, true, {"AGENTS.md/", "CLAUDE.md"}, {"instructions:./CLAUDE.md"}},
        {"instructions", P, true, true, true, {"AGENTS.md/"}, {"instructions:./AGENTS.md"}},
        {"instructions", P, true, true, false, {"AGENTS.md/"}, {}},
        {"instructions", P, true, true, false, {"real.md", "CLAUDE.md -> real.md"}, {"instructions:./CLAUDE.md"}},
        {"instructions", P, true, true, false, {"CLAUDE.md -> missing.md"}, {}},
    };
    for (const auto& c : cases) {
        const PlanSite site(c.entries);
        const auto* harness = harness_by_id(c.harness);
        // The harness is dereferenced in the next call, so a mistyped id must end the test here.
        ASSERT_NE(harness, nullptr) << c.harness;
        const auto plan = plan_harness(site.context(), plan_payload(), *harness, c.scope, c.skill, c.mcp, c.create);
        EXPECT_EQ(site.keys(plan, c.scope), c.keys)
            << c.harness << " " << scope_text(c.scope) << " skill=" << c.skill << " mcp=" << c.mcp;
        // Compares pointers: each action refers to the very table entry it was planned for, not to
        // a copy.
        for (const auto& action : plan) EXPECT_EQ(action.harness, harness);
    }
}

TEST(InstallPlan, KindsAndTheProjectFileOfClaudeCode) {
    const PlanSite site;
    const auto plan =
        plan_harness(site.context(), plan_payload(), *harness_by_id("cursor"), Scope::Project, true, true, false);
    // The size is asserted before indexing. There are three actions although `create` is false, as
    // that flag does not hold back cursor's files.
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(action_kind_text(plan[0].kind()), "skill");
    EXPECT_EQ(action_kind_text(plan[1].kind()), "rule");
    EXPECT_EQ(action_kind_text(plan[2].kind()), "mcp");

    const auto claude =
        plan_harness(site.context(), plan_payload(), *harness_by_id("claude-code"), Scope::Project, false, true, false);
    ASSERT_EQ(claude.size(), 1u);
    // std::get throws if the action targets something other than a JSON file, which is the case
    // for claude-code in the user scope, where the key is "claude-cli". The reference stays valid
    // because `claude` outlives it.
    const auto& json = std::get<ActionTarget::Json>(claude[0].target.value).file;
    EXPECT_EQ(json.path, site.project / ".mcp.json");
    EXPECT_EQ(json.key_path, std::vector<std::string>{"mcpServers"});
    EXPECT_TRUE(std::holds_alternative<RemoteEntryShape::Http>(json.remote.value));
    EXPECT_EQ(json.local, LocalEntryShape::Stdio);
    EXPECT_FALSE(json.full_path_command || json.only_if_folder_exists || json.sign_in);
}

TEST(InstallPlan, ListingRowsInTheUserScope) {
    // These two folders are what makes claude-code and claude-desktop count as detected below;
    // codex has no folder here and does not.
    const PlanSite site({"~/.claude/", "~/.config/Claude/"});
    const auto remote = plan_payload(McpServer{McpServer::Remote{"https://mcp.example.test/mcp"}});
    const auto rows = list_harnesses(site.context(), remote, Scope::User);
    ASSERT_EQ(rows.size(), 11u);
    // Proves that rows and HARNESSES run in parallel, which the fixed indexes rely on: 0 is
    // claude-code, 1 codex, 7 claude-desktop, 9 generic and 10 instructions.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].id, HARNESSES[i].id);
        EXPECT_EQ(rows[i].name, HARNESSES[i].name);
    }
    EXPECT_TRUE(rows[0].detected);
    EXPECT_EQ(rows[0].skill, "~/.claude/skills/tessarin");
    // In the user scope claude-code is registered by a command, so the listing shows that command
    // where codex shows a file.
    EXPECT_EQ(rows[0].mcp, std::vector<std::string>{"claude mcp add --scope user"});
    EXPECT_FALSE(rows[1].detected);
    EXPECT_EQ(rows[1].mcp, std::vector<std::string>{"~/.codex/config.toml"});
    const auto& desktop = rows[7];
    EXPECT_EQ(desktop.id, "claude-desktop");
    EXPECT_TRUE(desktop.detected);
    EXPECT_EQ(desktop.skill, std::nullopt);
    // A remote server is added inside the desktop app, so the listing shows the menu path instead
    // of the configuration file.
    EXPECT_EQ(desktop.mcp, std::vector<std::string>{"Customize > Connectors > Add custom connector"});
    // Detected although the site has no folder for it, unlike the instructions row, which in the
    // user scope has no skill, no mcp and no detection.
    EXPECT_TRUE(rows[9].detected);  // generic
    const auto& instructions = rows[10];
    EXPECT_FALSE(instructions.detected);
    EXPECT_EQ(instructions.skill, std::nullopt);
    EXPECT_TRUE(instructions.mcp.empty());

    // A local server, or none, goes into the desktop app's file.
    for (const auto& payload : {plan_payload(), plan_payload(McpServer{McpServer::Local{"npx", {}, "/usr/bin/npx"}})}) {
        EXPECT_EQ(list_harnesses(site.context(), payload, Scope::User)[7].mcp,
                  std::vector<std::string>{"~/.config/Claude/claude_desktop_config.json"});
    }
}

TEST(InstallPlan, ListingPathsInTheProjectScope) {
    const PlanSite site({"CLAUDE.md"});
    const auto rows = list_harnesses(site.context(), plan_payload(), Scope::Project);
    // Project paths are shown relative to the project, without a leading "./". Claude Desktop has
    // nothing in this scope, so its mcp list is empty.
    EXPECT_EQ(rows[0].skill, ".claude/skills/tessarin");
    EXPECT_EQ(rows[0].mcp, std::vector<std::string>{".mcp.json"});
    EXPECT_EQ(rows[7].mcp, std::vector<std::string>{});
    // For the instructions harness the skill field holds the instruction file: the existing
    // CLAUDE.md here, and AGENTS.md in the empty project below, where none exists yet.
    EXPECT_EQ(rows[10].skill, "CLAUDE.md");

    const PlanSite empty;
    EXPECT_EQ(list_harnesses(empty.context(), plan_payload(), Scope::Project)[10].skill, "AGENTS.md");

    // A project that is the home folder shows "~/"; a file under neither its full path.
    EXPECT_EQ(list_harnesses(empty.context(empty.home), plan_payload(), Scope::Project)[0].skill,
              "~/.claude/skills/tessarin");
    // Moves codex's folder beside the home and the project after the context is built. The path
    // then lies under neither, so no short form applies and the full path is expected.
    auto outside = empty.context();
    outside.homes.codex_home = empty.scratch.path() / "codex";
    EXPECT_EQ(list_harnesses(outside, plan_payload(), Scope::User)[1].mcp,
              std::vector<std::string>{(empty.scratch.path() / "codex" / "config.toml").string()});
}

}  // namespace
}  // namespace corvu

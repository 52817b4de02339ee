#pragma once
// What setup would do for one harness in one scope: the skill folder, the rule
// file, the MCP registration and the project's instruction files. Planning
// only looks at which files and folders exist; it writes nothing.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvu/harnesses.hpp"
#include "corvu/install_payload.hpp"

namespace corvu {

/// "User" or "Project".
std::string_view scope_text(Scope scope);

/// The options of one setup run.
struct InstallOptions {
    Scope scope = Scope::User;
    bool skill = true;
    bool mcp = true;
    bool dry_run = false;
    bool uninstall = false;
    /// Rewrite only the skill folders this program generated earlier.
    bool refresh = false;
};

enum class ActionKind { Skill, Rule, Mcp, Instructions };

/// "skill", "rule", "mcp" or "instructions".
std::string_view action_kind_text(ActionKind kind);

/// Where one planned action installs.
struct ActionTarget {
    /// The skill folder ("SKILL.md" and the payload's extra files).
    struct Skill {
        std::filesystem::path folder;
    };
    /// A rule file for the agent.
    struct Rule {
        std::filesystem::path file;
    };
    /// The server entry in a JSON configuration file.
    struct Json {
        McpConfigFile file;
    };
    /// The server table in a TOML configuration file.
    struct Toml {
        std::filesystem::path file;
    };
    /// The registration through the `claude` program in the user scope.
    struct ClaudeCli {};
    /// The managed instruction block in a Markdown file.
    struct Instructions {
        std::filesystem::path file;
    };
    std::variant<Skill, Rule, Json, Toml, ClaudeCli, Instructions> value;
};

struct InstallAction {
    const Harness* harness = nullptr;
    ActionTarget target;

    ActionKind kind() const;
    /// The text that tells two actions of one run apart, compared exactly:
    /// "{kind}:{path}", "mcp:{config file}" or "mcp:claude-cli:{scope}".
    std::string key(Scope scope) const;
};

/// The actions for `harness` in `scope`, in the order they are carried out.
/// Only the payload's name is read. `create_instructions`: plan "AGENTS.md"
/// when the project has no instruction file yet.
std::vector<InstallAction> plan_harness(const HarnessContext& context, const InstallPayload& payload,
                                        const Harness& harness, Scope scope, bool skill, bool mcp,
                                        bool create_instructions);

/// One row of the harness listing.
struct HarnessRow {
    std::string_view id;
    std::string_view name;
    bool detected = false;
    /// Where the skill (or the instruction block) would go.
    std::optional<std::string> skill;
    /// Where the MCP server would go: files, or what to do instead.
    std::vector<std::string> mcp;
};

/// One row per harness, in table order.
std::vector<HarnessRow> list_harnesses(const HarnessContext& context, const InstallPayload& payload, Scope scope);

}  // namespace corvu

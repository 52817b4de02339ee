#pragma once
// The agent harnesses that setup knows: where each keeps its files in each
// scope, how to tell that it is on this machine, and how its agent signs in.
// Pure look-up: nothing here writes a file or fails.

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "corvu/mcp_server.hpp"
#include "platform/env.hpp"

namespace corvu {

/// The base of the per-harness paths: the home folder (or a harness home), or
/// the current folder of the process, taken as the project.
enum class Scope { User, Project };

struct HarnessContext;

/// The harness folders of this machine, resolved from the environment. A
/// variable set to an empty value counts as unset.
struct HarnessHomes {
    /// The folders of `PATH` in order; empty entries are left out, so that
    /// no program is ever looked for in the current folder.
    std::vector<std::filesystem::path> path_dirs;
    std::filesystem::path claude_dir;
    std::filesystem::path claude_json;
    std::filesystem::path codex_home;
    /// Always some folder joined with ".gemini".
    std::filesystem::path gemini_dir;
    /// `appdata`, else the home folder's ".config".
    std::filesystem::path xdg_config;
    std::filesystem::path copilot_home;
    std::filesystem::path pi_agent_dir;
    /// The roaming application-data folder when the environment names one
    /// (`XDG_CONFIG_HOME`, absolute); else `roaming_app_data` falls back on
    /// the home folder's ".config".
    std::optional<std::filesystem::path> appdata;

    /// Reads the environment and gives the finished context for the two
    /// folders. No value is checked for existing.
    static HarnessContext from_env(std::filesystem::path home, std::filesystem::path current_dir,
                                   const tessarin::platform::Environment& env = tessarin::platform::environment());

    bool operator==(const HarnessHomes&) const = default;
};

/// What the library needs of the machine; built once per run.
struct HarnessContext {
    std::filesystem::path home;
    /// In the project scope, the project whose files are edited.
    std::filesystem::path current_dir;
    HarnessHomes homes;
};

/// How a harness takes the MCP server.
struct McpSupport {
    struct None {};
    /// Registered with the `claude` program in the user scope, through a JSON
    /// file in the project scope.
    struct ClaudeCli {};
    /// One TOML file with a `mcp_servers` table.
    struct Toml {
        std::filesystem::path (*config)(const HarnessContext&, Scope);
    };
    /// Zero, one or two JSON files per scope.
    struct Json {
        std::vector<McpConfigFile> (*config)(const HarnessContext&, Scope);
    };
    std::variant<None, ClaudeCli, Toml, Json> value;
};

/// One install target.
struct Harness {
    /// The name on the command line and in results.
    std::string_view id;
    /// The name shown in lists and prompts.
    std::string_view name;
    McpSupport mcp;
    bool (*detect)(const HarnessContext&);
    /// Where the harness reads skills from; null when it reads none.
    std::filesystem::path (*skills_dir)(const HarnessContext&, Scope) = nullptr;
    /// Where it reads rule files from; null, or none for a scope, when nowhere.
    std::optional<std::filesystem::path> (*rules_dir)(const HarnessContext&, Scope) = nullptr;
    /// Null when the agent needs no sign-in step.
    SignInFn sign_in = nullptr;
    /// Acts only in the project scope.
    bool project_only = false;
    /// Taken by default as if it were detected.
    bool generic = false;
};

/// The harnesses, in the order of every list and result that walks them.
extern const std::span<const Harness> HARNESSES;

/// The harness whose id is exactly `id` (no case folding, no aliases).
const Harness* harness_by_id(std::string_view id);

/// The first `dirs` entry holding `name` as a regular file (links followed)
/// with an execute bit, as its full path. Only the bare name is tried; empty
/// entries are skipped.
std::optional<std::filesystem::path> find_on_path(std::span<const std::filesystem::path> dirs, std::string_view name);

/// The roaming application-data folder joined with `relative`.
std::filesystem::path roaming_app_data(const HarnessContext& context, std::string_view relative);

}  // namespace corvu

#pragma once
// What setup installs into every harness: the skill, the rule, the
// instruction block and the MCP server, with the folder of the lock files.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvu/mcp_server.hpp"

namespace corvu {

/// One file of the skill folder besides SKILL.md.
struct SkillFile {
    /// Relative to the skill folder, with "/" separators.
    std::string path;
    std::string text;
};

struct InstallPayload {
    /// The skill folder's name, the server's name and the block markers' name.
    std::string name;
    std::string skill_md;
    std::vector<SkillFile> skill_files;
    /// The description line of the rule file, whose body is `instructions`.
    std::string rule_description;
    std::string instructions;
    std::filesystem::path locks_dir;
    /// None when no server is to be registered.
    std::optional<McpServer> server;
};

}  // namespace corvu

#pragma once
// The server entry that each harness file takes, built from the server to
// install; writing it into a file is the editors' part.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvu/mcp_server.hpp"
#include "protocol/json_value.hpp"

namespace corvu {

/// The entry for `server` in the file's own shape, members in a fixed order;
/// none for a remote server in a file that takes it only in its application.
std::optional<tessarin::protocol::JsonValue> mcp_server_entry(const McpConfigFile& file, const McpServer& server);

/// One key of codex's server table and its value: a string, or an array of
/// strings.
struct CodexAssignment {
    std::string key;
    std::variant<std::string, std::vector<std::string>> value;
    bool operator==(const CodexAssignment&) const = default;
};

/// The server's sub-table in codex's TOML file: what to set, and the keys of
/// the other kind of server to clear when setting it.
struct CodexServerTable {
    std::vector<CodexAssignment> assignments;
    std::vector<std::string_view> cleared_keys;
};

/// Codex always gets the command as typed, never the full path.
CodexServerTable codex_server_table(const McpServer& server);

}  // namespace corvu

#pragma once
// Codex's TOML configuration file takes the server as the table
// `mcp_servers.<name>`: reading a key of it back, installing and updating it,
// and removing it, with the rest of the document kept as it was.

#include <expected>
#include <filesystem>
#include <optional>
#include <vector>
#include <span>
#include <string>
#include <string_view>

#include "corvu/file_edit.hpp"
#include "corvu/file_steps.hpp"
#include "corvu/install_result.hpp"
#include "corvu/server_entry.hpp"
#include "platform/toml_document.hpp"

namespace corvu {

/// Parses a file's text keeping its format; none (a missing file) is an
/// empty document. A parse error is the note `TomlInvalid`.
std::expected<tessarin::platform::TomlDocument, InstallNote> parse_toml_config(std::optional<std::string_view> text);

/// The string values of `keys` in the server's table, each none when it is
/// not a string there; all none for a member of the server's name that is no
/// table. None at all when there is no such member, or no readable TOML file.
std::optional<std::vector<std::optional<std::string>>> mcp_server_strings(const std::filesystem::path& path,
                                                                          std::string_view server_name,
                                                                          std::span<const std::string_view> keys);

/// The string value of `key` in the server's table, for the status report;
/// none in any other case (no file, unreadable, not TOML, not a string).
std::optional<std::string> mcp_servers_table(const std::filesystem::path& path, std::string_view server_name,
                                             std::string_view key);

/// The install edit on a text (none: a missing file): `Unchanged` when every
/// assignment holds an equal decoded value and no key to clear is there;
/// else the keys to clear go, the assignments are set (a present key keeps
/// its place), `Created` for a new server table and `Updated` otherwise.
/// Refuses `TomlInvalid`, or `NotTable` for "mcp_servers" or
/// "mcp_servers.<name>".
std::expected<EditedText, InstallNote> install_server_table_text(std::optional<std::string_view> text,
                                                                 std::string_view server_name,
                                                                 const CodexServerTable& table);

/// The uninstall edit on a text: none when the server is not where setup puts
/// it (also when `mcp_servers` is not a table); else T1 (the server's member
/// removed) and T2 (`mcp_servers` removed too when it has no member left).
std::expected<std::optional<RemovalTexts>, InstallNote> remove_server_table_text(std::string_view text,
                                                                                 std::string_view server_name);

/// The install edit of the file under its lock, which it takes itself.
StepResult install_server_table_toml(const WriteContext& context, const std::filesystem::path& path,
                                     std::string_view server_name, const CodexServerTable& table);

/// The uninstall edit of the file under its lock, which it takes itself.
StepResult remove_server_table_toml(const WriteContext& context, const std::filesystem::path& path,
                                    std::string_view server_name);

}  // namespace corvu

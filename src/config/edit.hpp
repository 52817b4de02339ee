#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/env.hpp"
#include "platform/file_lock.hpp"
#include "platform/toml_document.hpp"
#include "src/base/error.hpp"

namespace tessarin::config {

/// The table that holds a dotted key's last part (created, implicit, when
/// missing) and that last part; "errors-config-not-table" when a value stands
/// where one of the tables belongs.
std::expected<std::pair<platform::TomlTable*, std::string_view>, CliError> table_for_key(
    platform::TomlDocument& document, std::string_view key);

/// Sets a key to a text as typed: a whole number of a numeric key that fits
/// 64 signed bits becomes an integer, anything else a string. An existing
/// value keeps its line, spelling and comments.
std::expected<void, CliError> set_key(platform::TomlDocument& document, std::string_view key, std::string_view text);

/// Removes a key with its line and comments; tables are never removed.
void remove_key(platform::TomlDocument& document, std::string_view key);

/// Lock, read (missing: empty document), change, write atomically, unlock.
/// `write` false from the change skips the write.
using DocumentChange = std::function<std::expected<bool, CliError>(platform::TomlDocument&)>;
std::expected<void, CliError> edit_file_locked(const std::filesystem::path& path, const DocumentChange& change,
                                               const platform::FileLockOptions& lock_options = {},
                                               const platform::Environment& env = platform::environment());

}  // namespace tessarin::config

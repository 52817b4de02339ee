#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/env.hpp"
#include "platform/file_lock.hpp"
#include "platform/toml_document.hpp"
#include "src/base/error.hpp"

namespace tessarin::config {

/// The steps of a dotted key (views of `key`); "errors-config-not-table"
/// when a value or an array of tables stands where one of its tables belongs.
std::expected<platform::TomlPath, CliError> key_path(const platform::TomlDocument& document, std::string_view key);

/// Makes edits computed on a document of config.toml; a result that would
/// not read again is "errors-toml-invalid", and the document stays as it was.
std::expected<void, CliError> apply_edits(platform::TomlDocument& document, const platform::TomlEdits& edits);

/// Sets a key to a text as typed: a whole number of a numeric key that fits
/// 64 signed bits becomes an integer, anything else a string. An existing
/// value keeps its line, spelling and comments.
std::expected<void, CliError> set_key(platform::TomlDocument& document, std::string_view key, std::string_view text);

/// Removes a key with its line and comments; tables are never removed.
std::expected<void, CliError> remove_key(platform::TomlDocument& document, std::string_view key);

/// Lock, read (missing: empty document), change, write atomically, unlock.
/// `write` false from the change skips the write.
using DocumentChange = std::function<std::expected<bool, CliError>(platform::TomlDocument&)>;
std::expected<void, CliError> edit_file_locked(const std::filesystem::path& path, const DocumentChange& change,
                                               const platform::FileLockOptions& lock_options = {},
                                               const platform::Environment& env = platform::environment());

}  // namespace tessarin::config

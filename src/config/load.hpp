#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.hpp"
#include "platform/toml_document.hpp"
#include "src/config/values.hpp"
#include "src/base/error.hpp"
#include "l10n/text.hpp"

namespace tessarin::config {

/// Reads a TOML file into an editable document: none when it does not exist,
/// else the document or the unreadable / invalid-TOML error (with
/// `syntax_hint` for a parse failure).
std::expected<std::optional<platform::TomlDocument>, CliError> read_document(const std::filesystem::path& path,
                                                                             const Text& syntax_hint);

/// What reading config.toml gave for one run.
struct LoadedConfig {
    ConfigValues values;
    /// Rendered warning texts, in the order they are printed.
    std::vector<std::string> warnings;
    /// The message of a failure to find, read or parse the file (as plain text).
    std::optional<Text> load_error;
};

/// Checks a parsed document: the value pass over the 42 known keys, then the
/// key pass over what the file holds. `file` is the path shown in warnings.
LoadedConfig check_document(const platform::TomlDocument& document, std::string_view file);

/// Finds, reads and checks config.toml. Never fails: every problem is a warning.
LoadedConfig load_config(const platform::Environment& env = platform::environment());

/// Prints each warning as "errors-warning" on stderr unless `quiet`.
void print_warnings(const std::vector<std::string>& warnings, bool quiet);

}  // namespace tessarin::config

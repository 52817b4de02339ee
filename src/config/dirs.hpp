#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <optional>
#include <vector>

#include "platform/atomic_write.hpp"
#include "platform/env.hpp"
#include "platform/known_folders.hpp"
#include "platform/toml_document.hpp"
#include "src/base/error.hpp"
#include "l10n/text.hpp"

namespace tessarin::config {

/// Where config.toml, credentials.toml and the locks folder live:
/// `TESSARIN_CONFIG_DIR` when it is an absolute path (used as it is), else the
/// roaming application-data folder joined with "tessarin". Fails only when no
/// home directory can be found. Neither creates nor checks the folder.
std::expected<std::filesystem::path, CliError> config_dir(const platform::Environment& env = platform::environment());

/// `TESSARIN_CONFIG_DIR` when it is an absolute path: then the program keeps
/// all its files there.
std::optional<std::filesystem::path> config_dir_variable(const platform::Environment& env = platform::environment());

/// A folder of the program's own, with the folder above it that must already
/// be there before it is made.
using OwnFolder = platform::KnownFolder;

/// The configuration directory as `config_dir` finds it, with its base: the
/// parent of `TESSARIN_CONFIG_DIR`, else that of the roaming folder's base.
std::expected<OwnFolder, CliError> config_folder(const platform::Environment& env = platform::environment());

/// Makes `folder.path` (0700: it holds what is private to the user) with the
/// missing folders between it and `folder.base`, which is never made.
std::expected<void, platform::IoError> make_own_folder(const OwnFolder& folder);

/// The configuration directory, made when missing; "errors-io-write" naming
/// it when it cannot be.
std::expected<std::filesystem::path, CliError> make_config_dir(
    const platform::Environment& env = platform::environment());

/// The folder variables set to a relative path, which are ignored; each is
/// one warning of the run.
std::vector<std::string_view> ignored_folder_variables(const platform::Environment& env = platform::environment());

/// Checks an API base URL: trimmed, absolute, http or https with a host, and
/// no user name, password, query or fragment. Gives the URL's serialisation
/// without trailing slashes, or the reason it is refused.
std::expected<std::string, Text> check_api_url(std::string_view text);

/// The form in which a URL is shown: user information becomes "***", also in
/// texts that do not parse; any other text is returned as given.
std::string redact_url(std::string_view text);

/// What a dotted key finds in a TOML document: a value (an inline table among
/// them), a table or an array of tables.
using TomlItemRef =
    std::variant<const platform::TomlValue*, const platform::TomlTable*, const platform::TomlArrayOfTables*>;

/// Looks up `ui.width`-style keys part by part through tables and inline
/// tables; none when a part is missing or an earlier part is no table.
std::optional<TomlItemRef> get_dotted(const platform::TomlDocument& document, std::string_view key);

}  // namespace tessarin::config

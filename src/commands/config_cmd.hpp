#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "src/cli/args.hpp"
#include "src/base/error.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::config_cmd {

/// Runs one `config` subcommand against config.toml in the configuration directory.
std::expected<void, CliError> run(const Settings& settings, const cli::ConfigCommand& command);

/// "errors-config-edit" with its hint: the editor could not open the file.
CliError edit_error(const std::filesystem::path& path, std::string_view error);

/// The words of an editor variable: split at white space, no quoting.
std::vector<std::string> editor_words(std::string_view command);

/// Starts `words` with `path` as its last argument, without a shell, and
/// waits for it; an error text for a failed start or a non-zero status.
std::expected<void, std::string> run_editor(const std::vector<std::string>& words, const std::filesystem::path& path);

}  // namespace tessarin::commands::config_cmd

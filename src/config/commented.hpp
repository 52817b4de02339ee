#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/toml_document.hpp"
#include "src/base/error.hpp"

namespace tessarin::config {

/// The header of a new config.toml, with the built-in API URL.
std::string commented_header();

/// Adds every setting the document lacks (all but api_url, timeout and
/// effort), each with its default and comments, and the header when the
/// document held nothing. Gives how many were added.
std::expected<std::size_t, CliError> write_commented(platform::TomlDocument& document);

/// Completes config.toml under its lock; writes only when something was added.
std::expected<std::size_t, CliError> edit_locked(const std::filesystem::path& path);

/// The text of a new commented config.toml.
std::string commented_file_text();

}  // namespace tessarin::config

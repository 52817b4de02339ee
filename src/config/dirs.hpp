#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/env.hpp"
#include "src/config/words.hpp"

namespace tessarin::config {

/// Where config.toml, credentials.toml and the locks folder live:
/// `TESSARIN_CONFIG_DIR` when set and not empty (used as it is), else the
/// roaming application-data folder joined with "tessarin". Fails only when no
/// home directory can be found. Neither creates nor checks the folder.
std::expected<std::filesystem::path, ConfigError> config_dir(
    const platform::Environment& env = platform::environment());

/// Checks an API base URL: trimmed, absolute, http or https with a host, and
/// no user name, password, query or fragment. Gives the URL's serialisation
/// without trailing slashes, or the reason it is refused.
std::expected<std::string, Words> check_api_url(std::string_view text);

/// The form in which a URL is shown: user information becomes "***", also in
/// texts that do not parse; any other text is returned as given.
std::string redact_url(std::string_view text);

}  // namespace tessarin::config

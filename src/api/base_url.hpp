#pragma once

#include <expected>
#include <string>

#include "src/base/error.hpp"

namespace tessarin {
struct Settings;
}

namespace tessarin::api {

/// The base URL in force: the `api_url` setting checked and normalised. A
/// refused value is named with where it came from; an unreadable config.toml
/// fails whatever the origin, since the URL it may hold is unknown. Sends
/// nothing.
std::expected<std::string, CliError> base_url(const Settings& settings);

}  // namespace tessarin::api

#pragma once

#include <expected>
#include <optional>
#include <string>

#include "src/api/client.hpp"
#include "src/base/error.hpp"

namespace tessarin {
struct Settings;
}

namespace tessarin::commands {

/// The base URL in force: the `api_url` setting checked and normalised. A
/// refused value is named with where it came from; an unreadable config.toml
/// fails whatever the origin, since the URL it may hold is unknown.
std::expected<std::string, CliError> api_base_url(const Settings& settings);

/// The client of a command that talks to the service: the base URL, then the
/// credential in force (none is no error: requests that need one fail later),
/// then the HTTP client, with the settings' time-out and wait budget; the
/// rate-limit waits are told on stderr unless quiet.
std::expected<api::ApiClient, CliError> api_client(const Settings& settings);

/// The same with a token the caller holds (a login that has just been
/// made); the token is wiped on failure.
std::expected<api::ApiClient, CliError> api_client_with_token(const Settings& settings, api::Secret token,
                                                              std::optional<api::CredentialSource> source);

}  // namespace tessarin::commands

#pragma once
// The client of a run: its base URL, the credential in force and the HTTP
// client, with the settings' time-out and wait budget. It sits with the
// credential's sources, above the API client itself.

#include <expected>
#include <optional>
#include <string>

#include "src/api/client.hpp"
#include "src/base/error.hpp"

namespace tessarin {
struct Settings;
}

namespace tessarin::auth {

/// The client of a command that talks to the service: the base URL (`api::base_url`), then the
/// credential in force (none is no error: requests that need one fail later),
/// then the HTTP client, with the settings' time-out and wait budget; the
/// rate-limit waits are told on stderr unless quiet.
std::expected<api::ApiClient, CliError> api_client(const Settings& settings,
                                                   std::shared_ptr<api::Transport> http = nullptr);

/// The same with a token the caller holds (a login that has just been
/// made); the token is wiped on failure.
std::expected<api::ApiClient, CliError> api_client_with_token(const Settings& settings, api::Secret token,
                                                              std::optional<api::CredentialSource> source);

}  // namespace tessarin::auth

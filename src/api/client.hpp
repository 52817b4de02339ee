#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "src/api/secret.hpp"
#include "src/api/transport.hpp"
#include "src/base/error.hpp"
#include "src/base/sleeper.hpp"

namespace tessarin::api {

/// Where a token came from: the environment variable, the system's
/// credential store or the credentials file.
enum class CredentialSource { env, keychain, file };

/// The first four characters of every API key the service issues; any other
/// token is a sign-in token.
inline constexpr std::string_view API_KEY_PREFIX = "tsk_";

inline bool is_api_key(std::string_view token) noexcept { return token.starts_with(API_KEY_PREFIX); }

/// The configured connection to the service for one command run; only read
/// by the request procedure.
struct ApiClient {
    /// Normalised: no surrounding white space, no trailing "/".
    std::string base_url;
    /// Shared by every request of the run, with its connection cache.
    std::shared_ptr<Transport> http;
    std::optional<Secret> token;
    std::optional<CredentialSource> source;
    /// Absent: 90 s for POST /v1/query and /v1/steps/check, 300 s for POST
    /// /v1/ask, else 15 s.
    std::optional<std::chrono::seconds> timeout;
    /// The budget for rate-limit waits; zero means never wait.
    std::chrono::seconds wait{15};
    /// Given the line that tells of each rate-limit wait before it starts;
    /// none waits silently. The client itself never prints.
    std::function<void(std::string_view line)> on_wait;

    /// Seams for the time of answers and the pauses between attempts.
    platform::Clock* clock = &platform::real_clock();
    Sleeper* sleeper = &timer_sleeper();
    /// Seconds since 1970 by the system clock, for Retry-After dates.
    std::int64_t (*wall_clock)() = &system_unix_seconds;

    static std::int64_t system_unix_seconds();

    /// The token's text, or the empty text without one: what is masked
    /// wherever an answer repeats it.
    std::string_view secret() const noexcept { return token ? token->view() : std::string_view(); }
};

// A command's client, with the run's settings and the credential in force, is
// made by `auth::api_client` (src/auth/client.hpp): the credential's sources
// stand above the API client.

/// The HTTP client of a run: the libcurl transport with the program's user
/// agent, on the runtime's pool for blocking work. "errors-http-client" with
/// its hint when it cannot be made.
std::expected<std::shared_ptr<Transport>, CliError> http_transport(asio::any_io_executor blocking);

/// The same transport made on its first exchange (`deferred_curl_transport`),
/// for a caller that must not wait for libcurl before it has shown something.
std::shared_ptr<Transport> deferred_http_transport(asio::any_io_executor blocking);

/// A client for `base` (checked again) with a new HTTP client on the current
/// runtime, the token, no source, no time-out, a 15 s wait budget and silent
/// waits. The token is wiped on failure.
std::expected<ApiClient, CliError> http_client(std::string_view base, std::optional<Secret> token);

/// The same for a base URL that `config::check_api_url` has already given,
/// with `http` as its HTTP client when one is given.
std::expected<ApiClient, CliError> client_for_checked_url(std::string base, std::optional<Secret> token,
                                                          std::shared_ptr<Transport> http = nullptr);

}  // namespace tessarin::api

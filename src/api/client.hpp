#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.hpp"
#include "src/api/secret.hpp"
#include "src/api/transport.hpp"
#include "src/error.hpp"
#include "src/runtime.hpp"

namespace tessarin {
struct Settings;
}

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
    /// Absent: 90 s for POST /v1/query and /v1/steps/check, else 15 s.
    std::optional<std::chrono::seconds> timeout;
    /// The budget for rate-limit waits; zero means never wait.
    std::chrono::seconds wait{15};
    bool quiet = false;

    /// Seams for the time of answers and the pauses between attempts.
    platform::Clock* clock = &platform::real_clock();
    Sleeper* sleeper = &timer_sleeper();
    /// Seconds since 1970 by the system clock, for Retry-After dates.
    std::int64_t (*wall_clock)() = &system_unix_seconds;

    static std::int64_t system_unix_seconds();
};

/// The HTTP client of a run: the libcurl transport with the program's user
/// agent, on the runtime's pool for blocking work. "errors-http-client" with
/// its hint when it cannot be made.
std::expected<std::shared_ptr<Transport>, CliError> http_transport(Runtime::Executor blocking);

/// The base URL in force: the `api_url` setting checked and normalised. A
/// refused value is named with where it came from; an unreadable config.toml
/// fails whatever the origin, since the URL it may hold is unknown.
std::expected<std::string, CliError> base_url(const Settings& settings);

/// A client for `base` (checked again) with a new HTTP client on the current
/// runtime, the token, no source, no time-out, a 15 s wait budget and quiet
/// off. The token is wiped on failure.
std::expected<ApiClient, CliError> http_client(std::string_view base, std::optional<Secret> token);

/// The client of a command that talks to the service: the base URL, then the
/// credential in force (none is no error: requests that need one fail later),
/// then the HTTP client, with the settings' time-out, wait budget and quiet flag.
std::expected<ApiClient, CliError> client(const Settings& settings);

/// The same with a token the caller holds (a login that has just been
/// made); the token is wiped on failure.
std::expected<ApiClient, CliError> client_with_token(const Settings& settings, Secret token,
                                                     std::optional<CredentialSource> source);

}  // namespace tessarin::api

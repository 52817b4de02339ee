#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "src/api/secret.hpp"
#include "src/api/transport.hpp"
#include "src/error.hpp"
#include "src/runtime.hpp"

namespace tessarin::api {

/// Where a token came from: the environment variable, the system's
/// credential store or the credentials file.
enum class CredentialSource { env, keychain, file };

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

}  // namespace tessarin::api

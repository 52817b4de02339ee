#pragma once
// Signing in (by the browser's device code or a pasted API key) and out.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "platform/clock.hpp"
#include "src/api/secret.hpp"
#include "src/base/error.hpp"
#include "src/base/runtime.hpp"
#include "src/cli/args.hpp"

namespace tessarin {
struct Settings;
}

namespace tessarin::commands::login {

/// The outside world of a sign-in, so that tests run the waits at once and
/// see what would be opened.
struct Seams {
    /// The monotonic clock of the approval deadline.
    platform::Clock* clock = &platform::real_clock();
    /// The pauses between polls and of the rate-limit waits.
    Sleeper* sleeper = &timer_sleeper();
    /// Opens an address in the browser; the error is shown to the person.
    std::function<std::expected<void, std::string>(std::string_view url)> open_browser;
    /// The computer's name, the default name of a sign-in.
    std::function<std::optional<std::string>()> host_name;

    /// The real clock, timers, `xdg-open` and the system's host name.
    static Seams system();
};

/// `tessarin login`: a token from the pasted key or the device-code flow,
/// proved with GET /v1/me, then kept and reported. Nothing is stored unless
/// the proof succeeds.
asio::awaitable<std::expected<void, CliError>> run(const cli::LoginArgs& args, const Settings& settings,
                                                   Seams seams = Seams::system());

/// The key of a pasted line: byte-order marks at its start and white space
/// around it dropped, then the token rule; the line is wiped.
std::expected<api::Secret, CliError> pasted_token(std::string line);

/// The name a device sign-in is sent with: `--name` as typed unless it is
/// blank, else the host name.
std::optional<std::string> sign_in_name(const std::optional<std::string>& name,
                                        const std::function<std::optional<std::string>()>& host_name);

/// Whether an address from the service may be shown and opened: absolute,
/// https (or http to this machine), with a host and no user or password.
/// "errors-login-bad-uri" with the address made terminal-safe otherwise.
std::expected<void, CliError> check_verification_uri(std::string_view uri);

/// Keeps a proved token for `base_url` in the keychain (the file's older entry
/// for it then goes) or in credentials.toml, and tells where it went.
std::expected<void, CliError> store_credential(std::string_view base_url, std::string_view token,
                                               const Settings& settings);

/// `tessarin logout`: revokes a stored sign-in token, then forgets the stored
/// login locally whatever the service said, and reports the first failure
/// by precedence (the file, the keychain, the revocation).
asio::awaitable<std::expected<void, CliError>> logout(const Settings& settings, Seams seams = Seams::system());

}  // namespace tessarin::commands::login

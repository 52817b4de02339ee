/*
 * Builds the API client of a run from its settings. The base URL is resolved first, because the
 * credential is looked up under it; the token and its source follow, and one shared helper makes
 * the client and sets the wait budget, time-out and wait messages on it. The first step that fails
 * returns its error and ends the build.
 */
#include "src/auth/client.hpp"

#include "src/api/base_url.hpp"
#include "src/auth/credential.hpp"
#include "src/base/output.hpp"
#include "src/session/settings.hpp"

namespace tessarin::auth {

namespace {

std::expected<api::ApiClient, CliError> configured(const Settings& settings, std::string base,
                                                   std::optional<api::Secret> token,
                                                   std::optional<api::CredentialSource> source,
                                                   std::shared_ptr<api::Transport> http = nullptr) {
    auto made = api::client_for_checked_url(std::move(base), std::move(token), std::move(http));
    if (!made) return made;
    made->wait = settings.wait;
    made->timeout = settings.timeout;
    // When quiet, no callback is set here, so this code prints no wait lines.
    if (!settings.global.quiet) made->on_wait = [](std::string_view line) { print_err_line(line); };
    made->source = source;
    return made;
}

}  // namespace

std::expected<api::ApiClient, CliError> api_client(const Settings& settings, std::shared_ptr<api::Transport> http) {
    auto base = api::base_url(settings);
    if (!base) return std::unexpected(std::move(base.error()));
    auto credential = auth::credential(*base);
    if (!credential) return std::unexpected(std::move(credential.error()));
    std::optional<api::Secret> token;
    std::optional<api::CredentialSource> source;
    // Without a credential both optionals stay empty and the client is still made.
    if (*credential) {
        token.emplace(std::move((*credential)->token));
        source = (*credential)->source;
    }
    // The base URL is moved only here, once the credential lookup has read it.
    return configured(settings, std::move(*base), std::move(token), source, std::move(http));
}

std::expected<api::ApiClient, CliError> api_client_with_token(const Settings& settings, api::Secret token,
                                                              std::optional<api::CredentialSource> source) {
    auto base = api::base_url(settings);
    if (!base) return std::unexpected(std::move(base.error()));
    return configured(settings, std::move(*base), std::move(token), source);
}

}  // namespace tessarin::auth

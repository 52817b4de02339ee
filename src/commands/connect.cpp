/*
 * Builds the HTTP client for commands that talk to the service. The steps run in a fixed order:
 * the base URL is checked, the credential is looked up for that URL, and configured then makes the
 * client and applies the settings. A failure at one step is returned at once, so no client is made
 * from a refused URL.
 */
#include "src/commands/connect.hpp"

#include "src/auth/credential.hpp"
#include "src/base/output.hpp"
#include "src/config/dirs.hpp"
#include "src/config/setting_table.hpp"
#include "src/config/values.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands {

namespace {

// Expects a base URL that api_base_url has accepted. The token is moved into the client's
// construction, and source is stored on the client to tell where the token came from.
std::expected<api::ApiClient, CliError> configured(const Settings& settings, std::string base,
                                                   std::optional<api::Secret> token,
                                                   std::optional<api::CredentialSource> source) {
    auto made = api::client_for_checked_url(std::move(base), std::move(token));
    if (!made) return made;
    made->wait = settings.wait;
    made->timeout = settings.timeout;
    if (!settings.quiet) made->on_wait = [](std::string_view line) { print_err_line(line); };
    made->source = source;
    return made;
}

}  // namespace

std::expected<std::string, CliError> api_base_url(const Settings& settings) {
    if (settings.config_error) {
        auto dir = config::config_dir();
        const std::string path = dir ? (*dir / "config.toml").string() : std::string("config.toml");
        return std::unexpected(CliError::usage(*settings.config_error)
                                   .with_hint(Text::message("errors-config-unreadable-hint").arg("path", path)));
    }
    const config::SettingValue& setting = settings.api_url_setting;
    auto checked = config::check_api_url(setting.text);
    if (checked) return std::move(*checked);
    // The row is dereferenced below without a check, which rests on api_url being a key of the
    // settings table.
    const auto row = config::parse_key("api_url");
    return std::unexpected(CliError::usage(Text::message("errors-api-url-invalid-from")
                                               .arg("url", config::redact_url(setting.text))
                                               .arg("from", config::origin_text(setting.origin, **row))
                                               .arg("reason", std::move(checked.error())))
                               .with_hint(Text::message("errors-api-url-hint")));
}

std::expected<api::ApiClient, CliError> api_client(const Settings& settings) {
    auto base = api_base_url(settings);
    if (!base) return std::unexpected(std::move(base.error()));
    auto credential = auth::credential(*base);
    if (!credential) return std::unexpected(std::move(credential.error()));
    std::optional<api::Secret> token;
    std::optional<api::CredentialSource> source;
    // The lookup has three results: an error, no credential, or one whose token is moved out. With
    // none, both optionals stay empty and the client is made all the same.
    if (*credential) {
        token.emplace(std::move((*credential)->token));
        source = (*credential)->source;
    }
    return configured(settings, std::move(*base), std::move(token), source);
}

std::expected<api::ApiClient, CliError> api_client_with_token(const Settings& settings, api::Secret token,
                                                              std::optional<api::CredentialSource> source) {
    // No credential lookup here: the caller's token is used instead.
    auto base = api_base_url(settings);
    if (!base) return std::unexpected(std::move(base.error()));
    return configured(settings, std::move(*base), std::move(token), source);
}

}  // namespace tessarin::commands

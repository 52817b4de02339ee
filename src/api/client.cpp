#include "src/api/client.hpp"

#include <stdexcept>

#include "src/api/request.hpp"
#include "src/auth/credential.hpp"
#include "src/config/dirs.hpp"
#include "src/config/settings.hpp"
#include "src/config/values.hpp"
#include "src/settings.hpp"

namespace tessarin::api {

std::int64_t ApiClient::system_unix_seconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

namespace {

/// "errors-api-url-invalid": a URL refused where nobody chose it by name.
CliError invalid_url_error(std::string_view url, Text reason) {
    return CliError::usage(
        Text::message("errors-api-url-invalid").arg("url", config::redact_url(url)).arg("reason", std::move(reason)));
}

void apply_settings(ApiClient& client, const Settings& settings) {
    client.wait = settings.wait;
    client.timeout = settings.timeout;
    client.quiet = settings.quiet;
}

}  // namespace

std::expected<std::shared_ptr<Transport>, CliError> http_transport(Runtime::Executor blocking) {
    CurlOptions options;
    options.user_agent = client_identification();
    options.connect_timeout = std::chrono::seconds(10);
    auto made = make_curl_transport(blocking, std::move(options));
    if (!made)
        return std::unexpected(CliError::internal(Text::message("errors-http-client").arg("error", made.error()))
                                   .with_hint(Text::message("errors-http-client-hint")));
    return std::move(*made);
}

std::expected<std::string, CliError> base_url(const Settings& settings) {
    if (settings.config_error) {
        auto dir = config::config_dir();
        const std::string path = dir ? (*dir / "config.toml").string() : std::string("config.toml");
        return std::unexpected(CliError::usage(*settings.config_error)
                                   .with_hint(Text::message("errors-config-unreadable-hint").arg("path", path)));
    }
    const config::SettingValue& setting = settings.api_url_setting;
    auto checked = config::check_api_url(setting.text);
    if (checked) return std::move(*checked);
    const auto row = config::parse_key("api_url");
    return std::unexpected(CliError::usage(Text::message("errors-api-url-invalid-from")
                                               .arg("url", config::redact_url(setting.text))
                                               .arg("from", config::origin_text(setting.origin, **row))
                                               .arg("reason", std::move(checked.error())))
                               .with_hint(Text::message("errors-api-url-hint")));
}

std::expected<ApiClient, CliError> http_client(std::string_view base, std::optional<Secret> token) {
    // The token is a Secret: every return below drops it wiped.
    auto checked = config::check_api_url(base);
    if (!checked) return std::unexpected(invalid_url_error(base, std::move(checked.error())));
    Runtime* runtime = Runtime::current();
    // Every command runs inside the runtime; without one no transfer could run.
    if (!runtime) throw std::logic_error("api::http_client called outside the runtime");
    auto http = http_transport(runtime->blocking_executor());
    if (!http) return std::unexpected(std::move(http.error()));
    ApiClient client;
    client.base_url = std::move(*checked);
    client.http = std::move(*http);
    client.token = std::move(token);
    return client;
}

std::expected<ApiClient, CliError> client(const Settings& settings) {
    auto base = base_url(settings);
    if (!base) return std::unexpected(std::move(base.error()));
    auto checked = config::check_api_url(*base);
    if (!checked) return std::unexpected(invalid_url_error(*base, std::move(checked.error())));
    auto credential = auth::credential(*checked);
    if (!credential) return std::unexpected(std::move(credential.error()));
    std::optional<Secret> token;
    std::optional<CredentialSource> source;
    if (*credential) {
        token.emplace(std::move((*credential)->token));
        source = (*credential)->source;
    }
    auto made = http_client(*checked, std::move(token));
    if (!made) return made;
    apply_settings(*made, settings);
    made->source = source;
    return made;
}

std::expected<ApiClient, CliError> client_with_token(const Settings& settings, Secret token,
                                                     std::optional<CredentialSource> source) {
    auto base = base_url(settings);
    if (!base) return std::unexpected(std::move(base.error()));
    auto made = http_client(*base, std::move(token));
    if (!made) return made;
    apply_settings(*made, settings);
    made->source = source;
    return made;
}

}  // namespace tessarin::api

#include "src/api/base_url.hpp"

#include "src/config/dirs.hpp"
#include "src/config/setting_table.hpp"
#include "src/config/values.hpp"
#include "src/session/settings.hpp"

namespace tessarin::api {

std::expected<std::string, CliError> base_url(const Settings& settings) {
    if (settings.config_error) {
        auto dir = config::config_dir();
        const std::string path = dir ? (*dir / "config.toml").string() : std::string("config.toml");
        // Unless quiet, the run's start has shown the file's fault as a
        // warning: the error names only what it stops, not the fault again.
        Text message =
            settings.global.quiet ? *settings.config_error : Text::message("errors-config-unusable").arg("path", path);
        return std::unexpected(CliError::usage(std::move(message))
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

}  // namespace tessarin::api

#include "src/api/base_url.hpp"

#include "src/config/dirs.hpp"
#include "src/config/setting_table.hpp"
#include "src/config/values.hpp"
#include "src/session/settings.hpp"

namespace tessarin::api {

std::expected<std::string, CliError> base_url(const Settings& settings) {
    const config::SettingValue& setting = settings.api_url_setting;
    if (settings.config_error) {
        auto dir = config::config_dir();
        if (!dir) {
            // No folder, so no stored settings to be read: an address given
            // by flag or variable guesses nothing, and the run goes on
            // without them; the built-in one might not be the user's.
            const bool given =
                setting.origin == config::SettingOrigin::flag || setting.origin == config::SettingOrigin::env;
            if (!given) return std::unexpected(std::move(dir.error()));
        } else {
            const std::string path = (*dir / "config.toml").string();
            // At a person's terminal the run's start has shown the file's fault
            // as a warning: the error names only what it stops, not the fault
            // again. Quiet there was no warning, and a program reading the
            // JSON document sees none: there the error tells the fault.
            const bool told = !settings.global.quiet && !settings.style.json;
            Text message = told ? Text::message("errors-config-unusable").arg("path", path) : *settings.config_error;
            return std::unexpected(CliError::usage(std::move(message))
                                       .with_hint(Text::message("errors-config-unreadable-hint").arg("path", path)));
        }
    }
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

/*
 * Decides which value of a setting is in force and where it came from. value_and_origin asks the
 * command line, the environment variable, the file's values and the row's default in turn and
 * stops at the first that answers; setting_lookup wraps it for callers that hold only a key name,
 * and palette_colour reads through such a lookup. improve_from_env and effort_from_env serve the
 * query itself and are stricter: a variable with a bad value is an error there, where
 * value_and_origin passes its text on.
 */
#include "src/config/values.hpp"

#include <algorithm>

#include "platform/utf8_text.hpp"
#include "src/config/dirs.hpp"

namespace tessarin::config {

namespace {

// The list holds key names such as "api_url", not the names of environment variables.
bool env_sourced(const CommandLineValues& cli, std::string_view name) {
    return std::find(cli.env_sourced.begin(), cli.env_sourced.end(), name) != cli.env_sourced.end();
}

// Just three keys can be answered here; a row with any other key gives none, and the search goes
// on to the environment.
std::optional<SettingValue> from_command_line(const SettingSpec& row, const CommandLineValues& cli) {
    const auto origin = [&] { return env_sourced(cli, row.key) ? SettingOrigin::env : SettingOrigin::flag; };
    if (row.key == "output") {
        // The json switch is tested first, so it wins over an output format given beside it, and
        // its origin is the flag even when the format came from a variable.
        if (cli.json) return SettingValue{"json", SettingOrigin::flag};
        if (cli.output) return SettingValue{*cli.output, origin()};
    } else if (row.key == "api_url") {
        if (cli.api_url) return SettingValue{*cli.api_url, origin()};
    } else if (row.key == "timeout") {
        if (cli.timeout) return SettingValue{std::to_string(*cli.timeout), origin()};
    }
    return std::nullopt;
}

}  // namespace

// The keys with a typed member are turned back into text and return at once, even when unset, so
// an entry of the same name in `others` would not be seen.
std::optional<std::string> value_text(const ConfigValues& config, std::string_view name) {
    if (name == "output") return config.output;
    if (name == "api_url") return config.api_url;
    if (name == "update.mode") return config.update_mode;
    if (name == "timeout") {
        if (config.timeout) return std::to_string(*config.timeout);
        return std::nullopt;
    }
    if (name == "effort") {
        if (config.effort) return protocol::EffortChoice::fmt(*config.effort);
        return std::nullopt;
    }
    if (name == "improve") {
        if (config.improve) return std::string(on_off_text(*config.improve));
        return std::nullopt;
    }
    // The map's std::less<> comparator lets a string_view be searched without building a string.
    if (auto it = config.others.find(name); it != config.others.end()) return it->second;
    return std::nullopt;
}

SettingValue value_and_origin(const ConfigValues& config, const SettingSpec& row, const CommandLineValues& cli,
                              const platform::Environment& env) {
    if (auto given = from_command_line(row, cli)) return *given;
    if (row.env) {
        if (auto text = env.get_trimmed(*row.env)) {
            // The variable's many spellings are reduced to the two words the file form uses: "YES"
            // becomes "on". A word that is neither leaves the switch and is returned as written,
            // so it still hides the file's value.
            if (row.key == "improve") {
                switch (parse_switch(*text)) {
                    case Switch::on:
                        return SettingValue{"on", SettingOrigin::env};
                    case Switch::off:
                        return SettingValue{"off", SettingOrigin::env};
                    case Switch::invalid:
                        break;
                }
            }
            return SettingValue{std::move(*text), SettingOrigin::env};
        }
    }
    if (auto text = value_text(config, row.key)) return SettingValue{std::move(*text), SettingOrigin::config};
    return SettingValue{std::string(row.default_text), SettingOrigin::default_value};
}

SettingLookup setting_lookup(ConfigValues config, CommandLineValues cli) {
    // The function owns both values, so it may outlive the caller's. The environment is a default
    // argument evaluated inside the body, which is why each call reads it afresh.
    return [config = std::move(config), cli = std::move(cli)](std::string_view name) -> std::string {
        const auto key = parse_key(name);
        if (!key) return {};
        return value_and_origin(config, **key, cli).text;
    };
}

Text origin_text(SettingOrigin origin, const SettingSpec& row, const platform::Environment& env) {
    switch (origin) {
        case SettingOrigin::flag:
            if (row.flag) return Text::plain(std::string(*row.flag));
            return Text::message("errors-origin-flag");
        case SettingOrigin::env:
            if (row.env) return Text::plain(std::string(*row.env));
            return Text::message("errors-origin-env");
        case SettingOrigin::config: {
            auto dir = config_dir(env);
            // Without a known directory the bare file name still tells the user which file is
            // meant.
            if (!dir) return Text::plain("config.toml");
            return Text::plain((*dir / "config.toml").string());
        }
        case SettingOrigin::default_value:
            break;
    }
    return Text::message("errors-origin-default");
}

// The result is the opposite of the setting: true means the query is kept out. So "off" gives true
// and "on" gives false.
std::expected<bool, CliError> improve_from_env(std::optional<bool> improve, const platform::Environment& env) {
    if (auto text = env.get_trimmed("TESSARIN_IMPROVE")) {
        switch (parse_switch(*text)) {
            case Switch::on:
                return false;
            case Switch::off:
                return true;
            case Switch::invalid:
                break;
        }
        return std::unexpected(CliError::usage(
            Text::message("errors-improve-invalid").arg("env", "TESSARIN_IMPROVE").arg("value", std::move(*text))));
    }
    // Only an explicit off in the file opts out; an unset value gives false.
    return improve.has_value() && !*improve;
}

std::expected<std::optional<protocol::EffortChoice>, CliError> effort_from_env(
    std::optional<protocol::EffortChoice> effort, const platform::Environment& env) {
    const auto row = parse_key("effort");
    const std::string_view variable = (row && (*row)->env) ? *(*row)->env : "TESSARIN_EFFORT";
    if (auto text = env.get_trimmed(variable)) {
        if (auto valid = validate_value(*row, *text); !valid) {
            // The refusal's own message as plain text, after the variable's name.
            return std::unexpected(CliError::usage(
                Text::message("errors-env-invalid").arg("env", variable).arg("message", valid.error().message())));
        }
        // A text that passed validation but names no choice gives none, and the file's effort is
        // not used in its place.
        auto choice = protocol::EffortChoice::from_text(*text);
        if (choice) return std::optional<protocol::EffortChoice>(*choice);
        return std::optional<protocol::EffortChoice>{};
    }
    return effort;
}

// The role is checked against each list separately because their lengths may differ. A setting
// that is no colour falls through to the default instead of failing.
TermColor palette_colour(const SettingLookup& lookup, std::string_view theme,
                         std::span<const std::string_view> defaults, std::size_t role) {
    if (role < PALETTE_ROLES.size()) {
        const std::string key = "colors." + std::string(theme) + "." + std::string(PALETTE_ROLES[role]);
        if (auto colour = parse_color(lookup(key))) return *colour;
    }
    if (role < defaults.size()) {
        if (auto colour = parse_color(defaults[role])) return *colour;
    }
    return TermColor::named(TermColor::Kind::reset);
}

}  // namespace tessarin::config

#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.hpp"
#include "protocol/effort.hpp"
#include "src/config/setting_table.hpp"
#include "src/base/error.hpp"
#include "l10n/text.hpp"
#include "src/config/color.hpp"

namespace tessarin::config {

/// Where a value in force comes from, in order of precedence.
enum class SettingOrigin : std::uint8_t { flag, env, config, default_value };

/// The value in force of one key and where it comes from.
struct SettingValue {
    std::string text;
    SettingOrigin origin = SettingOrigin::default_value;

    bool operator==(const SettingValue&) const = default;
};

/// What config.toml gave for this run, after the loader's checks. A key the
/// file did not give, or gave with a refused value, is none (no entry).
struct ConfigValues {
    std::optional<std::uint64_t> timeout{};
    std::optional<std::string> api_url{};  ///< as written, not checked
    std::optional<std::string> output{};
    std::optional<std::string> update_mode{};
    std::optional<protocol::EffortChoice> effort{};
    std::optional<bool> improve{};
    /// Every other accepted key (the ui settings and the colours), by key.
    std::map<std::string, std::string, std::less<>> others{};
};

/// The command-line values that take part in resolving settings: what the
/// global options gave, and which of them the parser filled from their
/// environment variables ("api_url", "output", "timeout").
struct CommandLineValues {
    bool json = false;
    std::optional<std::string> output{};  ///< the output format's name
    std::optional<std::string> api_url{};
    std::optional<std::uint64_t> timeout{};
    std::vector<std::string> env_sourced{};
};

/// The text config.toml gave for a key, or none.
std::optional<std::string> value_text(const ConfigValues& config, std::string_view name);

/// The value in force of a key: command line, then its environment variable
/// (trimmed; not validated), then config.toml, then the row's default.
SettingValue value_and_origin(const ConfigValues& config, const SettingSpec& row, const CommandLineValues& cli,
                              const platform::Environment& env = platform::environment());

/// Maps a key name to the text of its value in force; unknown names give "".
using SettingLookup = std::function<std::string(std::string_view)>;

/// A lookup over copies of the given values; the environment is read on each call.
SettingLookup setting_lookup(ConfigValues config, CommandLineValues cli);

/// The words that name an origin in messages: the option or variable, the
/// path of config.toml, or "the default".
Text origin_text(SettingOrigin origin, const SettingSpec& row,
                 const platform::Environment& env = platform::environment());

/// Whether a query is to be kept out of the samples used to improve the
/// engine: `TESSARIN_IMPROVE` when it counts, else the file's `improve`.
std::expected<bool, CliError> improve_from_env(std::optional<bool> improve,
                                               const platform::Environment& env = platform::environment());

/// The effort in force without `--effort`: `TESSARIN_EFFORT` when it counts,
/// else the file's `effort`; none lets the server decide.
std::expected<std::optional<protocol::EffortChoice>, CliError> effort_from_env(
    std::optional<protocol::EffortChoice> effort, const platform::Environment& env = platform::environment());

/// The colour of one palette role: the setting when it is a colour, else the
/// palette's default for the role, else the terminal's default colour.
TermColor palette_colour(const SettingLookup& lookup, std::string_view theme,
                         std::span<const std::string_view> defaults, std::size_t role);

}  // namespace tessarin::config

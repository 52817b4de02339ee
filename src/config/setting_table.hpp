#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "src/base/error.hpp"
#include "l10n/builtin_defaults.hpp"
#include "l10n/text.hpp"

namespace tessarin::config {

/// The API base URL used when nothing else names one.
inline constexpr std::string_view DEFAULT_API_URL = l10n::kDefaultApiUrl;

/// The whole numbers a key takes: at most `bits` bits wide, from `min` to
/// `max`; `expected` says so when a value is refused.
struct NumberRange {
    unsigned bits;
    std::uint64_t min;
    std::uint64_t max;
    l10n::StaticStr expected;
};

/// One row of the settings table: a key of config.toml with its allowed values
/// (empty: free), the text shown for its built-in default, the comment written
/// above it in the commented file, the option and variable that also set it,
/// and for a number its range (which the description names as "{min}" and
/// "{max}"). Validation, the readers, the workbench and the
/// `config` command all take a key's words, range and default from its row.
struct SettingSpec {
    std::string_view key;
    std::span<const std::string_view> allowed;
    std::string_view default_text;
    std::string_view description;
    std::optional<std::string_view> flag;
    std::optional<std::string_view> env;
    std::optional<NumberRange> range;
};

/// The 18 settings, in the order of the commented file.
extern const std::span<const SettingSpec> SETTINGS;
/// The 24 palette keys: the 12 dark roles, then the 12 light ones.
extern const std::span<const SettingSpec> COLOR_SETTINGS;
/// All 42 known keys: `SETTINGS`, then `COLOR_SETTINGS`.
extern const std::span<const SettingSpec> KNOWN_KEYS;

/// The palette roles in their order.
extern const std::span<const std::string_view> PALETTE_ROLES;
/// The built-in colours of each palette, in role order.
extern const std::span<const std::string_view> DARK_PALETTE_DEFAULTS;
extern const std::span<const std::string_view> LIGHT_PALETTE_DEFAULTS;

/// One of the 42 known keys, held as its row.
using ConfigKey = const SettingSpec*;

/// The row of a known key (exact, with case); an error for the removed
/// `max_credits` and for any other name.
std::expected<ConfigKey, CliError> parse_key(std::string_view name);

/// The row of a known key; none for any other name.
ConfigKey find_key(std::string_view name) noexcept;

/// A number text of a key with a range, as the readers take it: trimmed,
/// then held within the range; none when it is no number of the key's width.
std::optional<std::uint64_t> clamped_number(const NumberRange& range, std::string_view text);

/// Accepts or refuses one value text for a key, taken as given (not trimmed).
std::expected<void, CliError> validate_value(ConfigKey key, std::string_view value);

/// The common refusal: "invalid value `value` for key: expected ...".
CliError invalid_value_error(std::string_view value, ConfigKey key, Text expected);

/// On, off, or a word that is neither.
enum class Switch : std::uint8_t { on, off, invalid };

/// "1", "on", "yes", "true" are on; "0", "no", "off", "false" are off, after
/// ASCII lower-casing; nothing is trimmed.
Switch parse_switch(std::string_view text);

/// "on" or "off".
std::string_view on_off_text(bool on);

/// Whether the writers store a whole-number text of this key as a TOML integer.
bool is_numeric_key(std::string_view name);

/// The row's description as written above its key, a number's "{min}" and
/// "{max}" read from its range.
std::string description_text(const SettingSpec& row);

/// The 42 known keys joined with ", ".
std::string known_keys_text();

/// An unsigned decimal number with one optional leading "+", that fits in
/// `bits` bits; none for anything else (empty, sign, space, overflow).
std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned bits);

}  // namespace tessarin::config

#pragma once

#include <cstdint>
#include <expected>
#include <limits>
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
    std::span<const std::string_view> allowed{};
    std::string_view default_text;
    std::string_view description;
    std::optional<std::string_view> flag{};
    std::optional<std::string_view> env{};
    std::optional<NumberRange> range{};
};

struct UiValues;
struct UiSetting;

/// How a `ui.*` row reaches its `UiValues` member, all taken from the
/// member's type: the words it takes (its enumeration's, or on and off for a
/// flag; none for a number), a number's width in bits, how a text sets the
/// member (as the reader of the look takes it: a text that does not read
/// gives the row's default) and how the member is written back as a text.
struct UiMember {
    std::span<const std::string_view> words;
    unsigned bits = 0;
    void (*read)(UiValues&, const UiSetting&, std::string_view text) = nullptr;
    std::string (*text)(const UiValues&) = nullptr;
};

/// A word of a setting and the message the options page shows for it.
struct ShownWord {
    std::string_view word;
    l10n::StaticStr text;
};

/// How the workbench's options page names a setting and shows its value: the
/// message for its word (a word without one shows as itself) or, for a
/// number, `count` with the number, and `zero` for 0 where it has one.
struct OptionsEntry {
    l10n::StaticStr label;
    l10n::StaticStr about;
    std::span<const ShownWord> words{};
    std::optional<l10n::StaticStr> count{};
    std::optional<l10n::StaticStr> zero{};
};

/// One `ui.*` setting, declared once: its row of `SETTINGS` is made of the
/// key, the member's words or the range, the default, the description and the
/// variable; the look is read into its member through it; and where it has an
/// options-page entry the workbench shows it there and steps it through its
/// words, or through the presets within its range.
struct UiSetting {
    std::string_view key;
    UiMember member;
    std::optional<NumberRange> range{};
    std::string_view default_text;
    std::string_view description;
    std::optional<std::string_view> env{};
    std::span<const std::uint32_t> presets{};
    std::optional<OptionsEntry> page{};
};

/// The `ui.*` settings, in the order of `SETTINGS`.
extern const std::span<const UiSetting> UI_SETTINGS;

/// The `ui.*` row of a key; none for any other name.
const UiSetting* find_ui_setting(std::string_view key) noexcept;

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
constexpr std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned bits) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    const std::uint64_t max = bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace tessarin::config

#include "src/config/setting_table.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "protocol/effort.hpp"
#include "src/config/dirs.hpp"
#include "src/config/color.hpp"
#include "src/config/look.hpp"
#include "platform/ascii.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::config {

namespace {

using sv = std::string_view;

constexpr std::array<sv, 5> kOutput{"auto", "text", "rich", "markdown", "json"};
constexpr std::array<sv, 3> kUpdateMode{"notify", "auto", "off"};
constexpr std::array<sv, 2> kOnOff{"on", "off"};
constexpr auto kTheme = words_of<Theme>();
constexpr auto kAutoOnOff = words_of<AutoSwitch>();
constexpr auto kMath = words_of<MathStyle>();
constexpr auto kDensity = words_of<Density>();
constexpr auto kBorders = words_of<BorderStyle>();
constexpr auto kClipboard = words_of<ClipboardMode>();
constexpr std::span<const sv> kFree{};

constexpr NumberRange kWidth{16, 40, 240, "errors-config-expected-width"};
constexpr NumberRange kHistory{32, 0, 5000, "errors-config-expected-count"};
constexpr NumberRange kCacheDays{32, 1, 365, "errors-config-expected-count"};

constexpr std::array<sv, 12> kRoles{"accent",   "muted",   "border",    "number",  "string",  "function",
                                    "constant", "keyword", "parameter", "success", "warning", "error"};
constexpr std::array<sv, 12> kDark{"#FFB366", "#8B8F98", "#5C6370", "#D19A66", "#98C379", "#61AFEF",
                                   "#C678DD", "#56B6C2", "#E5C07B", "#98C379", "#E5C07B", "#E06C75"};
constexpr std::array<sv, 12> kLight{"#B35900", "#6B7280", "#A0A7B4", "#986801", "#3E8E41", "#4078F2",
                                    "#A626A4", "#0184BC", "#9A6700", "#3E8E41", "#9A6700", "#CA1243"};
constexpr std::array<sv, 12> kRoleDescriptions{
    "the prompt, the selection, titles",
    "what recedes: labels, operators, hints",
    "the lines between the parts of `tessarin tui`",
    "numbers in expressions",
    "text in quotes",
    "functions and names you can type",
    "pi, e, i, inf",
    "keywords such as `and` or `if`",
    "named arguments, as in `direction = right`",
    "what went well",
    "what is incomplete",
    "what failed",
};

constexpr SettingSpec colour_row(sv key, std::size_t role, const std::array<sv, 12>& defaults) {
    return SettingSpec{key, kFree, defaults[role], kRoleDescriptions[role], std::nullopt, std::nullopt, std::nullopt};
}

constexpr std::array<SettingSpec, 42> kRows{{
    {"api_url", kFree, DEFAULT_API_URL, "where the Tessarin API is; leave it out unless you run your own", "--api-url",
     "TESSARIN_API_URL", std::nullopt},
    {"output", kOutput, "auto",
     "how answers are printed: auto is compact text for answers (and rich pages for a person at a "
     "terminal); rich draws answers as cards",
     "--output", "TESSARIN_OUTPUT", std::nullopt},
    {"update.mode", kUpdateMode, "notify", "new versions: notify tells you, auto installs them, off never looks",
     std::nullopt, "TESSARIN_UPDATE", std::nullopt},
    {"timeout", kFree, "default", "seconds a request may take; leave it out for the default of each request",
     "--timeout", "TESSARIN_TIMEOUT", std::nullopt},
    {"effort", kFree, "server",
     "how far a question searches and the most it may spend: a level or a whole number of credits; "
     "leave it out and the server decides",
     "--effort", "TESSARIN_EFFORT", std::nullopt},
    {"improve", kOnOff, "on", "off keeps every query out of the samples used to improve the engine", "--no-improve",
     "TESSARIN_IMPROVE", std::nullopt},
    {"ui.theme", kTheme, "auto",
     "colors: auto follows the terminal; dark, light, ansi (your terminal's own 16 colors), mono (none)", std::nullopt,
     "TESSARIN_THEME", std::nullopt},
    {"ui.unicode", kAutoOnOff, "auto", "draw mathematics and frames with Unicode; auto trusts the locale", std::nullopt,
     "TESSARIN_UNICODE", std::nullopt},
    {"ui.math", kMath, "auto",
     "auto draws e^x as eˣ and stacks fractions; linear prints mathematics as written, to copy from", std::nullopt,
     "TESSARIN_MATH", std::nullopt},
    {"ui.density", kDensity, "comfortable", "air around answers and panels: compact, comfortable, spacious",
     std::nullopt, "TESSARIN_DENSITY", std::nullopt},
    {"ui.width", kFree, "100", "the widest an answer is drawn, in columns ({min} to {max})", std::nullopt,
     "TESSARIN_WIDTH", kWidth},
    {"ui.borders", kBorders, "rounded",
     "the lines between the parts of `tessarin tui` and the box of its questions: rounded, plain, double, none",
     std::nullopt, std::nullopt, std::nullopt},
    {"ui.sidebar", kAutoOnOff, "auto",
     "the history under the answer in `tessarin tui`; auto shows it when the terminal is tall", std::nullopt,
     std::nullopt, std::nullopt},
    {"ui.clipboard", kClipboard, "auto",
     "copying in `tessarin tui`: system program, terminal (works over SSH), both, or off", std::nullopt, std::nullopt,
     std::nullopt},
    {"ui.mouse", kOnOff, "on", "clicks and the wheel in `tessarin tui`; off leaves selecting text to your terminal",
     std::nullopt, std::nullopt, std::nullopt},
    {"ui.history", kFree, "500", "queries `tessarin tui` remembers between sessions ({min} to {max}; 0 remembers none)",
     std::nullopt, std::nullopt, kHistory},
    {"ui.cache", kOnOff, "on",
     "keep answers, so that asking the same thing again in `tessarin tui` is instant and free", std::nullopt,
     std::nullopt, std::nullopt},
    {"ui.cache_days", kFree, "7", "days a kept answer is trusted before the query is asked again ({min} to {max})",
     std::nullopt, std::nullopt, kCacheDays},

    colour_row("colors.dark.accent", 0, kDark),
    colour_row("colors.dark.muted", 1, kDark),
    colour_row("colors.dark.border", 2, kDark),
    colour_row("colors.dark.number", 3, kDark),
    colour_row("colors.dark.string", 4, kDark),
    colour_row("colors.dark.function", 5, kDark),
    colour_row("colors.dark.constant", 6, kDark),
    colour_row("colors.dark.keyword", 7, kDark),
    colour_row("colors.dark.parameter", 8, kDark),
    colour_row("colors.dark.success", 9, kDark),
    colour_row("colors.dark.warning", 10, kDark),
    colour_row("colors.dark.error", 11, kDark),
    colour_row("colors.light.accent", 0, kLight),
    colour_row("colors.light.muted", 1, kLight),
    colour_row("colors.light.border", 2, kLight),
    colour_row("colors.light.number", 3, kLight),
    colour_row("colors.light.string", 4, kLight),
    colour_row("colors.light.function", 5, kLight),
    colour_row("colors.light.constant", 6, kLight),
    colour_row("colors.light.keyword", 7, kLight),
    colour_row("colors.light.parameter", 8, kLight),
    colour_row("colors.light.success", 9, kLight),
    colour_row("colors.light.warning", 10, kLight),
    colour_row("colors.light.error", 11, kLight),
}};

std::string join(std::span<const sv> words) {
    std::string out;
    for (const sv word : words) {
        if (!out.empty()) out += ", ";
        out += word;
    }
    return out;
}

CliError range_error(std::string_view value, ConfigKey key, l10n::StaticStr id, std::string_view min,
                     std::string_view max) {
    return invalid_value_error(value, key, Text::message(id).arg("min", min).arg("max", max));
}

}  // namespace

const std::span<const SettingSpec> KNOWN_KEYS{kRows};
const std::span<const SettingSpec> SETTINGS = std::span<const SettingSpec>(kRows).first(18);
const std::span<const SettingSpec> COLOR_SETTINGS = std::span<const SettingSpec>(kRows).subspan(18);
const std::span<const std::string_view> PALETTE_ROLES{kRoles};
const std::span<const std::string_view> DARK_PALETTE_DEFAULTS{kDark};
const std::span<const std::string_view> LIGHT_PALETTE_DEFAULTS{kLight};

std::string description_text(const SettingSpec& row) {
    std::string text(row.description);
    if (!row.range) return text;
    const auto fill = [&](std::string_view name, std::uint64_t value) {
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
            text.replace(at, name.size(), std::to_string(value));
    };
    fill("{min}", row.range->min);
    fill("{max}", row.range->max);
    return text;
}

std::string known_keys_text() {
    std::string out;
    for (const auto& row : kRows) {
        if (!out.empty()) out += ", ";
        out += row.key;
    }
    return out;
}

ConfigKey find_key(std::string_view name) noexcept {
    for (const auto& row : kRows) {
        if (row.key == name) return &row;
    }
    return nullptr;
}

std::expected<ConfigKey, CliError> parse_key(std::string_view name) {
    if (const ConfigKey key = find_key(name)) return key;
    if (name == "max_credits") {
        return std::unexpected(CliError::usage(Text::message("errors-config-old-credits").arg("name", name)));
    }
    return std::unexpected(
        CliError::usage(Text::message("errors-config-key-unknown").arg("name", name).arg("known", known_keys_text())));
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text, unsigned bits) {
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

std::optional<std::uint64_t> clamped_number(const NumberRange& range, std::string_view text) {
    const auto n = parse_unsigned(platform::trim_white_space(text), range.bits);
    if (!n) return std::nullopt;
    return std::clamp(*n, range.min, range.max);
}

CliError invalid_value_error(std::string_view value, ConfigKey key, Text expected) {
    return CliError::usage(Text::message("errors-config-invalid-value")
                               .arg("value", value)
                               .arg("name", key->key)
                               .arg("expected", std::move(expected)));
}

std::expected<void, CliError> validate_value(ConfigKey key, std::string_view value) {
    const std::string_view name = key->key;
    const auto in_range = [&](unsigned bits, std::uint64_t min, std::uint64_t max) {
        const auto n = parse_unsigned(value, bits);
        return n && *n >= min && *n <= max;
    };
    if (name == "effort") {
        if (protocol::EffortChoice::from_text(value)) return {};
        return std::unexpected(invalid_value_error(value, key, Text::message("errors-config-expected-effort")));
    }
    if (name == "api_url") {
        auto checked = check_api_url(value);
        if (checked) return {};
        return std::unexpected(CliError::usage(Text::message("errors-api-url-invalid")
                                                   .arg("url", redact_url(value))
                                                   .arg("reason", std::move(checked.error()))));
    }
    if (name == "timeout") {
        if (in_range(64, 1, std::numeric_limits<std::uint64_t>::max())) return {};
        return std::unexpected(invalid_value_error(value, key, Text::message("errors-config-expected-seconds")));
    }
    if (const auto& range = key->range) {
        if (in_range(range->bits, range->min, range->max)) return {};
        return std::unexpected(
            range_error(value, key, range->expected, std::to_string(range->min), std::to_string(range->max)));
    }
    if (name.starts_with("colors.")) {
        if (parse_color(value)) return {};
        return std::unexpected(invalid_value_error(value, key, Text::message("errors-config-expected-color")));
    }
    for (const sv allowed : key->allowed) {
        if (allowed == value) return {};
    }
    return std::unexpected(invalid_value_error(value, key, Text::plain(join(key->allowed))));
}

Switch parse_switch(std::string_view text) {
    const std::string lowered = platform::ascii_lowercase(text);
    if (lowered == "1" || lowered == "on" || lowered == "yes" || lowered == "true") return Switch::on;
    if (lowered == "0" || lowered == "no" || lowered == "off" || lowered == "false") return Switch::off;
    return Switch::invalid;
}

std::string_view on_off_text(bool on) { return on ? "on" : "off"; }

bool is_numeric_key(std::string_view name) {
    if (name == "effort" || name == "timeout") return true;
    const ConfigKey key = find_key(name);
    return key != nullptr && key->range.has_value();
}

}  // namespace tessarin::config

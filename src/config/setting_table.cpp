/*
 * Holds the settings table as compile-time data and works from it: finding keys, checking values,
 * reading text into `UiValues` and turning members back into text. The general, `ui.*` and colour
 * rows are joined in that order into `kRows`, and the spans for settings and for colours are
 * slices of it. A `ui.*` row also carries functions chosen by its member's type, so the row alone
 * is enough to read or print that member. `read_member` dereferences defaults without a check
 * because `ui_rows_hold` has proved them while compiling. `validate_value` refuses a bad value,
 * whereas `read_member` clamps it or takes the default.
 */
#include "src/config/setting_table.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>

#include "pavek/config.hpp"
#include "protocol/effort.hpp"
#include "src/config/dirs.hpp"
#include "src/config/color.hpp"
#include "src/config/look.hpp"
#include "platform/ascii.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::config {

namespace {

using sv = std::string_view;

constexpr auto kOutput = std::to_array<sv>({"auto", "text", "rich", "markdown", "json"});
constexpr auto kOnOff = std::to_array<sv>({"on", "off"});

// A role's position here is its index in `kDark`, `kLight` and `kRoleDescriptions`, and the number
// passed to `colour_row`. Insert or move a role in all of them together: "number" is index 3, so
// its dark default is "#D19A66".
constexpr auto kRoles = std::to_array<sv>({"accent", "muted", "border", "number", "string", "function", "constant",
                                           "keyword", "parameter", "success", "warning", "error"});
constexpr auto kDark = std::to_array<sv>({"#FFB366", "#8B8F98", "#5C6370", "#D19A66", "#98C379", "#61AFEF", "#C678DD",
                                          "#56B6C2", "#E5C07B", "#98C379", "#E5C07B", "#E06C75"});
constexpr auto kLight = std::to_array<sv>({"#B35900", "#6B7280", "#A0A7B4", "#986801", "#3E8E41", "#4078F2", "#A626A4",
                                           "#0184BC", "#9A6700", "#3E8E41", "#9A6700", "#CA1243"});
constexpr auto kRoleDescriptions = std::to_array<sv>({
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
});
// Compares lengths only; keeping the four lists in the same order is up to whoever edits them.
static_assert(kDark.size() == kRoles.size() && kLight.size() == kRoles.size() &&
              kRoleDescriptions.size() == kRoles.size());

// How a `ui.*` row's text reaches its member, chosen by the member's type.

template <class M>
struct MemberOf;
// Takes a pointer to member apart to get the type of the member: `&UiValues::width` gives
// `std::uint16_t`. The functions below branch on that type.
template <class C, class T>
struct MemberOf<T C::*> {
    using type = T;
};
template <auto Member>
using member_type = typename MemberOf<decltype(Member)>::type;

// A variable with static storage, so that the span a row keeps in `member.words` stays valid for
// the whole run.
template <class E>
constexpr auto kWordsOf = words_of<E>();

/// A flag turns off only for an off word; a three-way switch takes any on or
/// off word of `parse_switch`; another enumeration its own word exactly; a
/// number is held within the row's range. Anything else reads as the default.
template <auto Member>
void read_member(UiValues& values, const UiSetting& row, std::string_view text) {
    using T = member_type<Member>;
    T& field = values.*Member;
    // The order of these branches matters: the `AutoSwitch` test must come before the general
    // enumeration test, which would match it too and accept only its table's own words.
    if constexpr (std::is_same_v<T, bool>) {
        const Switch word = parse_switch(text);
        // The default goes through `parse_switch` as well, so a flag's row must have an on or off
        // word as its default.
        field = (word == Switch::invalid ? parse_switch(row.default_text) : word) == Switch::on;
    } else if constexpr (std::is_same_v<T, AutoSwitch>) {
        switch (parse_switch(text)) {
            case Switch::on:
                field = AutoSwitch::on;
                return;
            case Switch::off:
                field = AutoSwitch::off;
                return;
            // "auto" is no word of `parse_switch`, so it arrives here like any unknown text and is
            // read as the row's default. That gives `automatic` because both three-way rows have
            // "auto" as their default; with another default, "auto" would read as that instead.
            case Switch::invalid:
                break;
        }
        field = *protocol::Enum<T>::find(row.default_text);
    } else if constexpr (std::is_enum_v<T>) {
        // `value_or` evaluates its argument even when the text was found, so the default is looked
        // up on each call and must be in the enumeration's table. `ui_rows_hold` checks this.
        field = protocol::Enum<T>::find(text).value_or(*protocol::Enum<T>::find(row.default_text));
    } else {
        // For `ui.width`, "300" becomes 240 and "10" becomes 40, while text that is no number
        // gives the default, 100. The cast loses nothing, since `ui_rows_hold` requires the range
        // to have the same bit width as the member.
        const auto n = clamped_number(*row.range, text);
        field = static_cast<T>(n ? *n : *clamped_number(*row.range, row.default_text));
    }
}

// The counterpart of `read_member`: the text made here reads back to the same value, provided a
// number lies within its row's range.
template <auto Member>
std::string member_text(const UiValues& values) {
    using T = member_type<Member>;
    if constexpr (std::is_same_v<T, bool>) {
        return std::string(on_off_text(values.*Member));
    } else if constexpr (std::is_enum_v<T>) {
        return std::string(protocol::Enum<T>::name(values.*Member));
    } else {
        return std::to_string(values.*Member);
    }
}

// Turns a member pointer into plain data and two function pointers, so that rows for members of
// different types fit in one array. Words are filled in for a flag or an enumeration, `bits` for a
// number; `ui_rows_hold` uses this to tell which of the two a row must have.
template <auto Member>
constexpr UiMember ui_member() {
    using T = member_type<Member>;
    UiMember member{.words = {}, .bits = 0, .read = &read_member<Member>, .text = &member_text<Member>};
    // `bool` has to be tested first: it counts as an unsigned type, so it would pass the assertion
    // below and be treated as a number of one bit.
    if constexpr (std::is_same_v<T, bool>) {
        member.words = kOnOff;
    } else if constexpr (std::is_enum_v<T>) {
        member.words = kWordsOf<T>;
    } else {
        static_assert(std::is_unsigned_v<T>, "a number setting is unsigned");
        // 16 for `std::uint16_t` and 32 for `std::uint32_t`; the row's `NumberRange` must state
        // the same figure.
        member.bits = std::numeric_limits<T>::digits;
    }
    return member;
}

// Each list runs from its row's minimum to its maximum (0 to 5000, 1 to 365) and contains the
// row's default. `ui_rows_hold` does not compare presets with the range, so keep them in step when
// either changes.
constexpr auto kHistoryPresets = std::to_array<std::uint32_t>({0, 50, 200, 500, 1000, 5000});
constexpr auto kDaysPresets = std::to_array<std::uint32_t>({1, 3, 7, 14, 30, 90, 365});

// `kShownOnOff` serves both `ui.mouse` and `ui.cache`. The first text of a pair must be a word its
// row accepts, or `ui_rows_hold` stops the build.
constexpr auto kShownOnOff = std::to_array<ShownWord>({{"on", "tui-on"}, {"off", "tui-off"}});
constexpr auto kShownMath = std::to_array<ShownWord>({{"auto", "tui-math-typeset"}, {"linear", "tui-math-linear"}});
constexpr auto kShownPanel =
    std::to_array<ShownWord>({{"auto", "tui-panel-auto"}, {"on", "tui-panel-always"}, {"off", "tui-panel-never"}});

// The `ui.*` settings, in the order of the commented file. A row takes the
// words of its member's type (the enumeration's table in look.hpp, or on and
// off for a flag) or else its range, which the description names as "{min}"
// and "{max}".
constexpr auto kUiRows = std::to_array<UiSetting>({
    {
        .key = "ui.theme",
        .member = ui_member<&UiValues::theme>(),
        .default_text = "auto",
        .description =
            "colors: auto follows the terminal; dark, light, ansi (your terminal's own 16 colors), mono (none)",
        .env = "TESSARIN_THEME",
        .page = OptionsEntry{.label = "tui-set-theme", .about = "tui-about-theme"},
    },
    {
        .key = "ui.unicode",
        .member = ui_member<&UiValues::unicode>(),
        .default_text = "auto",
        .description = "draw mathematics and frames with Unicode; auto trusts the locale",
        .env = "TESSARIN_UNICODE",
    },
    {
        .key = "ui.math",
        .member = ui_member<&UiValues::math>(),
        .default_text = "auto",
        .description = "auto draws e^x as eˣ and stacks fractions; linear prints mathematics as written, to copy from",
        .env = "TESSARIN_MATH",
        .page = OptionsEntry{.label = "tui-set-math", .about = "tui-about-math", .words = kShownMath},
    },
    {
        .key = "ui.density",
        .member = ui_member<&UiValues::density>(),
        .default_text = "comfortable",
        .description = "air around answers and panels: compact, comfortable, spacious",
        .env = "TESSARIN_DENSITY",
        .page = OptionsEntry{.label = "tui-set-density", .about = "tui-about-density"},
    },
    {
        .key = "ui.width",
        .member = ui_member<&UiValues::width>(),
        .range = NumberRange{16, 40, 240, "errors-config-expected-width"},
        .default_text = "100",
        .description = "the widest an answer is drawn, in columns ({min} to {max})",
        .env = "TESSARIN_WIDTH",
    },
    {
        .key = "ui.borders",
        .member = ui_member<&UiValues::borders>(),
        .default_text = "rounded",
        .description =
            "the lines between the parts of `tessarin tui` and the box of its questions: rounded, plain, double, none",
        .page = OptionsEntry{.label = "tui-set-borders", .about = "tui-about-borders"},
    },
    {
        .key = "ui.sidebar",
        .member = ui_member<&UiValues::sidebar>(),
        .default_text = "auto",
        .description = "the history under the answer in `tessarin tui`; auto shows it when the terminal is tall",
        .page = OptionsEntry{.label = "tui-set-panel", .about = "tui-about-panel", .words = kShownPanel},
    },
    {
        .key = "ui.clipboard",
        .member = ui_member<&UiValues::clipboard>(),
        .default_text = "auto",
        .description = "copying in `tessarin tui`: system program, terminal (works over SSH), both, or off",
        .page = OptionsEntry{.label = "tui-set-clipboard", .about = "tui-about-clipboard"},
    },
    {
        .key = "ui.mouse",
        .member = ui_member<&UiValues::mouse>(),
        .default_text = "on",
        .description = "clicks and the wheel in `tessarin tui`; off leaves selecting text to your terminal",
        .page = OptionsEntry{.label = "tui-set-mouse", .about = "tui-about-mouse", .words = kShownOnOff},
    },
    {
        .key = "ui.history",
        .member = ui_member<&UiValues::history>(),
        .range = NumberRange{32, 0, 5000, "errors-config-expected-count"},
        .default_text = "500",
        .description = "queries `tessarin tui` remembers between sessions ({min} to {max}; 0 remembers none)",
        .presets = kHistoryPresets,
        .page =
            OptionsEntry{
                .label = "tui-set-remember", .about = "tui-about-remember", .count = "tui-queries", .zero = "tui-off"},
    },
    {
        .key = "ui.cache",
        .member = ui_member<&UiValues::cache>(),
        .default_text = "on",
        .description = "keep answers, so that asking the same thing again in `tessarin tui` is instant and free",
        .page = OptionsEntry{.label = "tui-set-reuse", .about = "tui-about-reuse", .words = kShownOnOff},
    },
    {
        .key = "ui.cache_days",
        .member = ui_member<&UiValues::cache_days>(),
        .range = NumberRange{32, 1, 365, "errors-config-expected-count"},
        .default_text = "7",
        .description = "days a kept answer is trusted before the query is asked again ({min} to {max})",
        .presets = kDaysPresets,
        .page = OptionsEntry{.label = "tui-set-days", .about = "tui-about-days", .count = "tui-days"},
    },
});

// `constexpr` because `ui_rows_hold` calls it while compiling.
constexpr bool has_word(std::span<const sv> words, sv word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// What reading and the options page rely on: a row takes words or a range of
// its member's width, its default is one of them, and the page names only
// words the row takes and shows a number through a message.
constexpr bool ui_rows_hold() {
    for (const UiSetting& row : kUiRows) {
        // The comparison is true when a row has both words and a range, or neither, so exactly one
        // of them is required.
        if (!row.key.starts_with("ui.") || row.member.words.empty() == !row.range) return false;
        if (row.range) {
            // The default must parse in the range's own width and lie within its limits unclamped.
            // This is what lets `read_member` dereference the result for a default.
            const auto n = parse_unsigned(row.default_text, row.range->bits);
            if (row.range->bits != row.member.bits || !n || *n < row.range->min || *n > row.range->max) return false;
            // A number has no words to show, so a row on the options page needs a `count` message.
            if (row.page && !row.page->count) return false;
        } else if (!has_word(row.member.words, row.default_text) || !row.presets.empty()) {
            // Presets are for numbers only; a row with words already lists its choices.
            return false;
        }
        if (!row.page) continue;
        for (const ShownWord& shown : row.page->words) {
            // The page may show fewer words than the row takes, or none specially, but never one
            // the row would refuse.
            if (!has_word(row.member.words, shown.word)) return false;
        }
    }
    return true;
}
static_assert(ui_rows_hold(), "each ui row reads its own default and shows only its own words");

// Reduces a `ui.*` row to the form shared by all settings. The member functions, presets and
// options page stay behind and are reached through `find_ui_setting` or `UI_SETTINGS`. No `ui.*`
// setting has a command-line flag, hence the empty `flag`.
constexpr SettingSpec spec_of(const UiSetting& row) {
    return SettingSpec{.key = row.key,
                       .allowed = row.member.words,
                       .default_text = row.default_text,
                       .description = row.description,
                       .flag = std::nullopt,
                       .env = row.env,
                       .range = row.range};
}

// The settings before the `ui.*` ones.
constexpr auto kGeneralRows = std::to_array<SettingSpec>({
    {
        .key = "api_url",
        .default_text = DEFAULT_API_URL,
        .description = "where the Tessarin API is; leave it out unless you run your own",
        .flag = "--api-url",
        .env = "TESSARIN_API_URL",
    },
    {
        .key = "output",
        .allowed = kOutput,
        .default_text = "auto",
        .description = "how answers are printed: auto is compact text for answers (and rich pages for a person at a "
                       "terminal); rich draws answers as cards",
        .flag = "--output",
        .env = "TESSARIN_OUTPUT",
    },
    {
        .key = "update.mode",
        .allowed = pavek::UPDATE_MODE_WORDS,
        .default_text = "notify",
        .description = "new versions: notify tells you, auto installs them, off never looks",
        .env = "TESSARIN_UPDATE",
    },
    {
        .key = "timeout",
        .default_text = "default",
        .description = "seconds a request may take; leave it out for the default of each request",
        .flag = "--timeout",
        .env = "TESSARIN_TIMEOUT",
    },
    {
        .key = "effort",
        .default_text = "server",
        .description = "how far a question searches and the most it may spend: a level or a whole number of credits; "
                       "leave it out and the server decides",
        .flag = "--effort",
        .env = "TESSARIN_EFFORT",
    },
    {
        .key = "improve",
        .allowed = kOnOff,
        .default_text = "on",
        .description = "off keeps every query out of the samples used to improve the engine",
        .flag = "--no-improve",
        .env = "TESSARIN_IMPROVE",
    },
});

// `role` picks both the default and the description, but nothing ties it to the name in `key`, so
// the two must be matched by hand. An index past the end fails to compile, because `kColourRows`
// is a constant expression.
constexpr SettingSpec colour_row(sv key, std::size_t role, std::span<const sv> defaults) {
    return SettingSpec{.key = key, .default_text = defaults[role], .description = kRoleDescriptions[role]};
}

constexpr auto kColourRows = std::to_array<SettingSpec>({
    colour_row("colors.dark.accent", 0, kDark),      colour_row("colors.dark.muted", 1, kDark),
    colour_row("colors.dark.border", 2, kDark),      colour_row("colors.dark.number", 3, kDark),
    colour_row("colors.dark.string", 4, kDark),      colour_row("colors.dark.function", 5, kDark),
    colour_row("colors.dark.constant", 6, kDark),    colour_row("colors.dark.keyword", 7, kDark),
    colour_row("colors.dark.parameter", 8, kDark),   colour_row("colors.dark.success", 9, kDark),
    colour_row("colors.dark.warning", 10, kDark),    colour_row("colors.dark.error", 11, kDark),
    colour_row("colors.light.accent", 0, kLight),    colour_row("colors.light.muted", 1, kLight),
    colour_row("colors.light.border", 2, kLight),    colour_row("colors.light.number", 3, kLight),
    colour_row("colors.light.string", 4, kLight),    colour_row("colors.light.function", 5, kLight),
    colour_row("colors.light.constant", 6, kLight),  colour_row("colors.light.keyword", 7, kLight),
    colour_row("colors.light.parameter", 8, kLight), colour_row("colors.light.success", 9, kLight),
    colour_row("colors.light.warning", 10, kLight),  colour_row("colors.light.error", 11, kLight),
});

/// Every known key in table order: the settings, their `ui.*` rows among
/// them, then the colours.
constexpr auto kRows = [] {
    // The size is the sum of the three lists, 6 + 12 + 24 = 42, so a row added to any of them
    // needs no change here. Colours must stay last, since `kSettingCount` marks where they begin.
    std::array<SettingSpec, kGeneralRows.size() + kUiRows.size() + kColourRows.size()> rows{};
    auto out = std::copy(kGeneralRows.begin(), kGeneralRows.end(), rows.begin());
    out = std::transform(kUiRows.begin(), kUiRows.end(), out, spec_of);
    std::copy(kColourRows.begin(), kColourRows.end(), out);
    return rows;
}();
// 6 general and 12 `ui.*` rows make 18: `SETTINGS` is the first 18 rows of `kRows` and
// `COLOR_SETTINGS` the 24 after them.
constexpr std::size_t kSettingCount = kGeneralRows.size() + kUiRows.size();

std::string join(std::span<const sv> words) {
    std::string out;
    for (const sv word : words) {
        if (!out.empty()) out += ", ";
        out += word;
    }
    return out;
}

// The limits come in as text and are put into the "expected" part, which `invalid_value_error`
// then places inside the full message.
CliError range_error(std::string_view value, ConfigKey key, l10n::StaticStr id, std::string_view min,
                     std::string_view max) {
    return invalid_value_error(value, key, Text::message(id).arg("min", min).arg("max", max));
}

}  // namespace

// These views share the rows of `kRows`, so a row reached through any of the three has the same
// address as the one `find_key` returns.
const std::span<const SettingSpec> KNOWN_KEYS{kRows};
const std::span<const SettingSpec> SETTINGS = std::span<const SettingSpec>(kRows).first(kSettingCount);
const std::span<const SettingSpec> COLOR_SETTINGS = std::span<const SettingSpec>(kRows).subspan(kSettingCount);
const std::span<const UiSetting> UI_SETTINGS{kUiRows};
const std::span<const std::string_view> PALETTE_ROLES{kRoles};
const std::span<const std::string_view> DARK_PALETTE_DEFAULTS{kDark};
const std::span<const std::string_view> LIGHT_PALETTE_DEFAULTS{kLight};

// Fills the limits into the description, so the words cannot disagree with the range: "({min} to
// {max})" for `ui.width` becomes "(40 to 240)". Rows without a range are returned as written.
std::string description_text(const SettingSpec& row) {
    std::string text(row.description);
    if (!row.range) return text;
    const auto fill = [&](std::string_view name, std::uint64_t value) {
        // Searching on from `at` replaces each occurrence and comes to an end, because the digits
        // put in never contain the placeholder.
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

// Matches the full key exactly, including "ui.". A key of another group, such as "output", gives
// null. The pointer refers to the static table, so it stays valid and must not be freed.
const UiSetting* find_ui_setting(std::string_view key) noexcept {
    for (const UiSetting& row : kUiRows) {
        if (row.key == key) return &row;
    }
    return nullptr;
}

// Each row writes its own default into its member, so the defaults live in the table alone. A
// member without a row would keep the zero value from its declaration.
UiValues::UiValues() noexcept {
    for (const UiSetting& row : kUiRows) row.member.read(*this, row, row.default_text);
}

// Returns the address of a row in `kRows`, valid for the whole run, or null for an unknown name.
// Matching is exact and case-sensitive.
ConfigKey find_key(std::string_view name) noexcept {
    for (const auto& row : kRows) {
        if (row.key == name) return &row;
    }
    return nullptr;
}

std::expected<ConfigKey, CliError> parse_key(std::string_view name) {
    if (const ConfigKey key = find_key(name)) return key;
    // Not a key of the table, so `find_key` has already failed; it gets a message of its own
    // instead of the list of known keys.
    if (name == "max_credits") {
        return std::unexpected(CliError::usage(Text::message("errors-config-old-credits").arg("name", name)));
    }
    return std::unexpected(
        CliError::usage(Text::message("errors-config-key-unknown").arg("name", name).arg("known", known_keys_text())));
}

// Outer white space is dropped and a number outside the range moves to the nearest limit; only
// text that does not parse in `range.bits` gives none. With the `ui.cache_days` range, " 0 "
// becomes 1 and "400" becomes 365.
std::optional<std::uint64_t> clamped_number(const NumberRange& range, std::string_view text) {
    const auto n = parse_unsigned(platform::trim_white_space(text), range.bits);
    if (!n) return std::nullopt;
    return std::clamp(*n, range.min, range.max);
}

// `expected` is a complete `Text`, so it can be either a message or a plain list of words. `key`
// is dereferenced and must not be null.
CliError invalid_value_error(std::string_view value, ConfigKey key, Text expected) {
    return CliError::usage(Text::message("errors-config-invalid-value")
                               .arg("value", value)
                               .arg("name", key->key)
                               .arg("expected", std::move(expected)));
}

// `key` must not be null; take it from `parse_key` or test the result of `find_key`. Keys with a
// reader of their own are handled by name first, then ranges, and the plain list of words comes
// last. Nothing is changed or stored here: the caller only learns whether the value is accepted.
std::expected<void, CliError> validate_value(ConfigKey key, std::string_view value) {
    const std::string_view name = key->key;
    // Unlike `clamped_number`, this neither trims nor clamps: "300" for `ui.width` is refused, not
    // lowered to 240.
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
        // The address is shown through `redact_url`, not as typed, and the reason is the one
        // `check_api_url` gave.
        return std::unexpected(CliError::usage(Text::message("errors-api-url-invalid")
                                                   .arg("url", redact_url(value))
                                                   .arg("reason", std::move(checked.error()))));
    }
    if (name == "timeout") {
        // `timeout` has no range in its row, so its limits are given here: any whole number from 1
        // that fits in 64 bits. "0" is refused, and so is the row's default text, "default", which
        // stands for leaving the key out.
        if (in_range(64, 1, std::numeric_limits<std::uint64_t>::max())) return {};
        return std::unexpected(invalid_value_error(value, key, Text::message("errors-config-expected-seconds")));
    }
    if (const auto& range = key->range) {
        if (in_range(range->bits, range->min, range->max)) return {};
        return std::unexpected(
            range_error(value, key, range->expected, std::to_string(range->min), std::to_string(range->max)));
    }
    if (name == "update.mode") {
        // Read as the updater reads it, in the environment as in the file.
        if (pavek::parse_update_mode(value)) return {};
        return std::unexpected(invalid_value_error(value, key, Text::plain(join(key->allowed))));
    }
    // The prefix covers both palettes, so a new colour row needs no case of its own.
    if (name.starts_with("colors.")) {
        if (parse_color(value)) return {};
        return std::unexpected(invalid_value_error(value, key, Text::message("errors-config-expected-color")));
    }
    // Reached by `output`, `improve` and the `ui.*` rows that take words. The comparison is exact,
    // so a flag accepts just "on" or "off" here, although `read_member` also understands "yes" or
    // "0".
    for (const sv allowed : key->allowed) {
        if (allowed == value) return {};
    }
    return std::unexpected(invalid_value_error(value, key, Text::plain(join(key->allowed))));
}

// Case is ignored but white space is not: "YES" is on, while " on" is invalid. Callers decide what
// `invalid` means; `read_member` takes the row's default.
Switch parse_switch(std::string_view text) {
    const std::string lowered = platform::ascii_lowercase(text);
    if (lowered == "1" || lowered == "on" || lowered == "yes" || lowered == "true") return Switch::on;
    if (lowered == "0" || lowered == "no" || lowered == "off" || lowered == "false") return Switch::off;
    return Switch::invalid;
}

// Gives the same two words as `kOnOff`, so a flag's text is always one its row allows. The view
// points to a literal and never dangles.
std::string_view on_off_text(bool on) { return on ? "on" : "off"; }

bool is_numeric_key(std::string_view name) {
    // These two accept a number but have no range in the table, so the test below would miss them.
    // `effort` may also be a level. An unknown name gives false.
    if (name == "effort" || name == "timeout") return true;
    const ConfigKey key = find_key(name);
    return key != nullptr && key->range.has_value();
}

}  // namespace tessarin::config

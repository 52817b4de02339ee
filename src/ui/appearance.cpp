/*
 * Turns setting texts and environment variables into one resolved look and hands it to the code
 * that prints. `read_ui_settings` builds the settings, `detect` weighs them against the terminal,
 * and a `Slot` keeps the resulting `Appearance` for the process. `class_style` and `answer_width`
 * read that shared record unless they are given their inputs directly. The first `get` on an empty
 * slot fills it from defaults, so `install` has to run before anything asks for the look;
 * afterwards only `replace` changes it.
 */
#include "src/ui/appearance.hpp"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "platform/utf8_text.hpp"
#include "src/config/setting_table.hpp"
#include "src/config/values.hpp"
#include "platform/ascii.hpp"
#include "l10n/plain_symbols.hpp"

namespace tessarin::ui::appearance {

namespace {

using assist::TokenClass;
using K = TermColor::Kind;

/// A variable counts as set only when it is present and valid UTF-8.
std::optional<std::string> get_set(const platform::Environment& env, std::string_view name) {
    auto value = env.get(name);
    // An empty value still counts as set here; callers that care test for it themselves.
    if (!value || !platform::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

/// The light palette when `COLORFGBG`'s last field is 7 or 15.
bool light_background(const platform::Environment& env) {
    const auto value = get_set(env, "COLORFGBG");
    if (!value) return false;
    // Only the last field counts: "0;15" gives 15 and the light palette, "15;0" gives 0 and the
    // dark one. Without a semicolon the whole value is the field.
    const std::size_t semicolon = value->rfind(';');
    const std::string_view last =
        semicolon == std::string::npos ? std::string_view(*value) : std::string_view(*value).substr(semicolon + 1);
    const auto n = config::parse_unsigned(last, 8);
    return n && (*n == 7 || *n == 15);
}

bool unicode_from_terminal(const platform::Environment& env) {
    // An unset `TERM` is no refusal and falls through to the locale; only an empty one or "dumb"
    // settles it here.
    if (const auto term = get_set(env, "TERM"); term && (term->empty() || *term == "dumb")) return false;
    // The first variable that is not empty decides alone, so `LC_ALL=C` gives false even when
    // `LANG` names UTF-8. With none of them set the answer is true.
    for (const std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        auto value = get_set(env, name);
        if (!value || value->empty()) continue;
        const std::string lower = platform::ascii_lowercase(*value);
        return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
    }
    return true;
}

std::optional<TermColor> reduced(std::optional<TermColor> color) {
    // Named and indexed colours pass through unchanged, as does a role without a colour.
    if (!color || color->kind != K::rgb) return color;
    return TermColor::from_index(rgb_to_index(color->r, color->g, color->b));
}

}  // namespace

std::span<const std::string_view> dark_palette_defaults() noexcept { return config::DARK_PALETTE_DEFAULTS; }
std::span<const std::string_view> light_palette_defaults() noexcept { return config::LIGHT_PALETTE_DEFAULTS; }

Palette read_palette(std::string_view theme, std::span<const std::string_view> defaults, const SettingLookup& lookup) {
    Palette palette;
    for (std::size_t role = 0; role < ROLE_COUNT; ++role) {
        palette.colors[role] = config::palette_colour(lookup, theme, defaults, role);
    }
    return palette;
}

bool set_ui_setting(UiSettings& s, std::string_view key, std::string_view text) {
    const config::UiSetting* row = config::find_ui_setting(key);
    if (row == nullptr) return false;
    row->member.read(s, *row, platform::trim_white_space(text));
    return true;
}

UiSettings read_ui_settings(const SettingLookup& lookup) {
    UiSettings s;
    for (const config::UiSetting& row : config::UI_SETTINGS) {
        row.member.read(s, row, platform::trim_white_space(lookup(row.key)));
    }
    s.dark = read_palette("dark", dark_palette_defaults(), lookup);
    s.light = read_palette("light", light_palette_defaults(), lookup);
    return s;
}

bool is_truecolor(const platform::Environment& env) {
    const auto value = get_set(env, "COLORTERM");
    if (!value) return false;
    const std::string lower = platform::ascii_lowercase(*value);
    // The whole value must match, unlike `TERM` in `detect`, where "256color" may stand anywhere.
    return lower == "24bit" || lower == "truecolor";
}

Appearance detect(const UiSettings& settings, const platform::Environment& env) {
    const bool truecolor = is_truecolor(env);
    Appearance look;
    look.settings = settings;
    // The background picks the palette only where the theme does not name one. The ansi and mono
    // themes carry it as well, though `class_style` takes no palette colour in those modes.
    const Palette& by_background = light_background(env) ? settings.light : settings.dark;
    switch (settings.theme) {
        case Theme::dark:
            look.color_mode = ColorMode::palette;
            look.palette = settings.dark;
            break;
        case Theme::light:
            look.color_mode = ColorMode::palette;
            look.palette = settings.light;
            break;
        case Theme::automatic: {
            const auto term = get_set(env, "TERM");
            const bool colors256 = term && term->find("256color") != std::string::npos;
            look.color_mode = truecolor || colors256 ? ColorMode::palette : ColorMode::ansi;
            look.palette = by_background;
            break;
        }
        case Theme::ansi:
            look.color_mode = ColorMode::ansi;
            look.palette = by_background;
            break;
        case Theme::mono:
            look.color_mode = ColorMode::none;
            look.palette = by_background;
            break;
    }
    // Runs after the theme is chosen, so it covers whichever palette was taken. Only the copy in
    // `look.palette` is reduced; `look.settings` keeps the RGB colours as read.
    if (!truecolor) {
        for (auto& color : look.palette.colors) color = reduced(color);
    }
    switch (settings.unicode) {
        case AutoSwitch::on:
            look.unicode = true;
            break;
        case AutoSwitch::off:
            look.unicode = false;
            break;
        case AutoSwitch::automatic:
            look.unicode = unicode_from_terminal(env);
            break;
    }
    return look;
}

std::uint8_t rgb_to_index(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
    // Channels less than 12 apart count as grey and go to the 24-step ramp at 232..255, with 16
    // and 231 for the near-black and near-white ends. For example 128,128,128 sums to 384, and
    // (128 - 8) / 10 = 12 gives 244.
    const int spread = std::max({r, g, b}) - std::min({r, g, b});
    if (spread < 12) {
        const int s = r + g + b;
        if (s < 24) return 16;
        if (s > 716) return 231;
        return static_cast<std::uint8_t>(232 + (s / 3 - 8) / 10);
    }
    // Each channel goes to one of six levels of the colour cube, whose steps are uneven at the
    // dark end, hence the two fixed thresholds. For example 255,128,0 has levels 5, 2 and 0, which
    // gives 16 + 180 + 12 = 208.
    const auto level = [](int v) { return v < 48 ? 0 : v < 115 ? 1 : (v - 35) / 40; };
    return static_cast<std::uint8_t>(16 + 36 * level(r) + 6 * level(g) + level(b));
}

CanvasOptions answer_width(bool colour) { return answer_width(colour, appearance().settings.width); }

CanvasOptions answer_width(bool colour, std::uint16_t width_setting, const platform::Environment& env) {
    std::uint16_t terminal = 0;
    if (const auto columns = get_set(env, "COLUMNS")) {
        const auto n = config::parse_unsigned(platform::trim_white_space(*columns), 16);
        // Zero stays the mark for "not told", so `COLUMNS=0` or an unreadable value falls back to
        // the terminal.
        if (n && *n != 0) terminal = static_cast<std::uint16_t>(*n);
    }
    if (terminal == 0) terminal = env.terminal_columns().value_or(80);
    // The floor is applied last and wins: a terminal of 30 columns still gets 40, while 200
    // columns with a setting of 100 gives 100.
    const auto width = std::clamp<std::uint16_t>(std::min(terminal, width_setting), 40, 240);
    return CanvasOptions{width, colour};
}

bool is_interactive(bool json, const platform::Environment& env) {
    bool refused = false;
    if (const auto value = get_set(env, "TESSARIN_NON_INTERACTIVE")) {
        const std::string word = platform::ascii_lowercase(platform::trim_white_space(*value));
        // Any word but these refuses, so "1" and "yes" both do; an empty value or one of blanks
        // does not.
        refused = !word.empty() && word != "0" && word != "no" && word != "off" && word != "false";
    }
    return env.is_terminal(platform::StdStream::in) && env.is_terminal(platform::StdStream::err) && !json && !refused;
}

struct Slot::Record {
    Appearance value;
    const Record* previous;  ///< keeps replaced records reachable; they are never freed
};

// The head moves on to the previous record before the old one is deleted, so the link is never
// read from freed memory. References handed out by `get` end here.
Slot::~Slot() {
    while (current_ != nullptr) delete std::exchange(current_, current_->previous);
}

const Appearance& Slot::get() {
    {
        // The common case takes only the shared lock, so readers do not hold each other up.
        std::shared_lock read(lock_);
        if (current_ != nullptr) return current_->value;
    }
    std::unique_lock write(lock_);
    // A shared lock cannot be upgraded, so it is released first. Another thread may have filled
    // the slot in between, and without this second test its record would be replaced and dropped
    // from the chain.
    if (current_ == nullptr) {
        current_ = new Record{detect(read_ui_settings([](std::string_view) { return std::string(); })), nullptr};
    }
    return current_->value;
}

void Slot::install(const UiSettings& settings) {
    std::unique_lock write(lock_);
    // A look that `get` already built from defaults counts as filled, and these settings are then
    // ignored.
    if (current_ == nullptr) current_ = new Record{detect(settings), nullptr};
}

void Slot::replace(Appearance record) {
    // Built before the lock is taken, to keep the time under it short.
    auto* fresh = new Record{record, nullptr};
    std::unique_lock write(lock_);
    // The old record is linked, not deleted, because callers may still hold references to it. Each
    // replacement therefore adds a record that stays until the slot goes.
    fresh->previous = current_;
    current_ = fresh;
}

Slot& process_slot() {
    static Slot* slot = new Slot();  // never destroyed: threads may read it while the process ends
    return *slot;
}

const Appearance& appearance() { return process_slot().get(); }

// The catalogue's own symbols follow the look of the process.
void install(const UiSettings& settings) {
    process_slot().install(settings);
    // The symbols follow the look the slot really holds, which is an earlier one when the install
    // above changed nothing.
    l10n::set_ascii_symbols(!process_slot().get().unicode);
}

void replace(Appearance record) {
    // Has to come before the next line, which moves from `record`.
    l10n::set_ascii_symbols(!record.unicode);
    process_slot().replace(std::move(record));
}

TextStyle class_style(TokenClass token_class) { return class_style(token_class, appearance()); }

TextStyle class_style(TokenClass token_class, const Appearance& look) {
    TextStyle style;
    if (token_class == TokenClass::Name) return style;
    // These recede instead of taking a hue: the muted role in palette mode, the dim attribute in
    // the other two.
    if (token_class == TokenClass::Operator || token_class == TokenClass::Punctuation) {
        if (look.color_mode == ColorMode::palette) {
            style.fg = look.palette[Role::muted];
        } else {
            style.add = Modifier::dim;
        }
        return style;
    }
    struct ClassLook {
        TokenClass token_class;
        Role role;
        K ansi;
        Modifiers add;
    };
    static constexpr ClassLook kLooks[] = {
        {TokenClass::Number, Role::number, K::cyan, {}},
        {TokenClass::String, Role::string, K::green, {}},
        {TokenClass::Function, Role::function, K::blue, Modifier::bold},
        {TokenClass::Call, Role::function, K::blue, Modifier::italic},
        {TokenClass::Constant, Role::constant, K::magenta, {}},
        {TokenClass::Keyword, Role::keyword, K::magenta, Modifier::bold},
        {TokenClass::Parameter, Role::parameter, K::cyan, Modifier::italic},
        {TokenClass::Error, Role::error, K::red, Modifier::underlined},
    };
    // A class without a row here leaves the style empty.
    for (const auto& entry : kLooks) {
        if (entry.token_class != token_class) continue;
        switch (look.color_mode) {
            case ColorMode::palette:
                style.fg = look.palette[entry.role];
                break;
            case ColorMode::ansi:
                style.fg = TermColor::named(entry.ansi);
                break;
            case ColorMode::none:
                break;
        }
        // Attributes apply in every colour mode, so without colour a keyword is still bold and an
        // error still underlined.
        style.add = entry.add;
    }
    // Without colour a constant still stands out from a name.
    if (token_class == TokenClass::Constant && look.color_mode == ColorMode::none) style.add = Modifier::italic;
    return style;
}

}  // namespace tessarin::ui::appearance

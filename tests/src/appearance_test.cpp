/*
 * Tests how display settings become a finished look for the terminal. Setting texts are read into
 * a UiSettings; detect() combines that with the terminal's variables into an Appearance holding
 * colour mode, palette and Unicode choice; class_style() turns a token class into a text style
 * from it. Slot publishes one Appearance to many threads: the first install or use fills it, and
 * after that only replace changes what get() returns. Many tests run a table of cases in a loop,
 * and FakeEnvironment takes the place of the process environment, so results do not depend on the
 * machine.
 */
#include "src/ui/appearance.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "src/config/setting_table.hpp"
#include "src/config/values.hpp"

namespace {

using namespace tessarin::ui::appearance;
using tessarin::assist::TokenClass;
using tessarin::platform::FakeEnvironment;
using tessarin::ui::Modifier;
using tessarin::ui::Modifiers;
using tessarin::ui::TermColor;
using tessarin::ui::TextStyle;
using K = TermColor::Kind;
using ThemeNames = tessarin::protocol::Enum<Theme>;

// Makes a look-up that owns its values, since the map is moved into the closure. A key that is
// absent gives an empty text, which the readers take as not set. The transparent comparison lets a
// string_view be searched for without building a string.
SettingLookup lookup_of(std::map<std::string, std::string, std::less<>> values) {
    return [values = std::move(values)](std::string_view key) -> std::string {
        if (auto it = values.find(key); it != values.end()) return it->second;
        return {};
    };
}

const SettingLookup kNothing = lookup_of({});

// Builds a palette straight from the texts, position by position. The span must hold at least
// ROLE_COUNT entries, as the loop does not look at its size.
Palette parsed(std::span<const std::string_view> texts) {
    Palette p;
    for (std::size_t i = 0; i < ROLE_COUNT; ++i) p.colors[i] = tessarin::config::parse_color(texts[i]);
    return p;
}

// The expected defaults, put together without read_ui_settings so that comparing the two is a real
// check.
UiSettings defaults() {
    UiSettings s;
    s.dark = parsed(dark_palette_defaults());
    s.light = parsed(light_palette_defaults());
    return s;
}

TEST(ReadUiSettings, EmptyLookupGivesEveryDefault) {
    const UiSettings s = read_ui_settings(kNothing);
    EXPECT_EQ(s, defaults());
    EXPECT_EQ(s.dark[Role::accent], TermColor::from_rgb(0xFF, 0xB3, 0x66));
    EXPECT_EQ(s.light[Role::error], TermColor::from_rgb(0xCA, 0x12, 0x43));
    EXPECT_EQ(s.dark[Role::success], s.dark[Role::string]);
    EXPECT_EQ(s.light[Role::warning], s.light[Role::parameter]);
}

TEST(ReadUiSettings, ConfigurationLookupWithNothingSetGivesTheDefaults) {
    // The configuration's look-up answers with the rows' default texts; those
    // must read back as the same defaults.
    FakeEnvironment env;
    tessarin::platform::ScopedEnvironment scoped(env);
    EXPECT_EQ(read_ui_settings(tessarin::config::setting_lookup({}, {})), defaults());

    // The environment object may still change after it was put in force. The padded 120 must be
    // trimmed, and it then beats the 60 of the file.
    env.set("TESSARIN_WIDTH", " 120 ").set("TESSARIN_THEME", "light");
    tessarin::config::ConfigValues file;
    file.others["ui.width"] = "60";
    file.others["ui.borders"] = "plain";
    const UiSettings s = read_ui_settings(tessarin::config::setting_lookup(file, {}));
    EXPECT_EQ(s.width, 120);  // the variable wins over the file
    EXPECT_EQ(s.theme, Theme::light);
    EXPECT_EQ(s.borders, BorderStyle::plain);
}

TEST(ReadUiSettings, EachKeyReadsItsTextOrFallsBack) {
    struct Case {
        std::string key;
        std::string text;
        std::function<void(UiSettings&)> expect;  // applied to the defaults
    };
    // Words for theme, math and borders must match in lower case, while switches such as YES or
    // False are read in any case; blanks around a text are dropped. Numbers are clamped into
    // range, so width 30 becomes 40 and 999 becomes 240. Width 65535 still fits 16 bits and is
    // clamped to 240, but 100000 does not fit and leaves the default, as -5 does. An empty
    // function means that the default must remain.
    const std::vector<Case> cases = {
        {"ui.theme", "dark", [](UiSettings& s) { s.theme = Theme::dark; }},
        {"ui.theme", " mono\n", [](UiSettings& s) { s.theme = Theme::mono; }},
        {"ui.theme", "Dark", [](UiSettings&) {}},
        {"ui.unicode", "YES", [](UiSettings& s) { s.unicode = AutoSwitch::on; }},
        {"ui.unicode", " off ", [](UiSettings& s) { s.unicode = AutoSwitch::off; }},
        {"ui.unicode", "maybe", [](UiSettings&) {}},
        {"ui.math", "linear", [](UiSettings& s) { s.math = MathStyle::linear; }},
        {"ui.math", "Linear", [](UiSettings&) {}},
        {"ui.density", "compact", [](UiSettings& s) { s.density = Density::compact; }},
        {"ui.density", "spacious", [](UiSettings& s) { s.density = Density::spacious; }},
        {"ui.density", "roomy", [](UiSettings&) {}},
        {"ui.width", "30", [](UiSettings& s) { s.width = 40; }},
        {"ui.width", "999", [](UiSettings& s) { s.width = 240; }},
        {"ui.width", "100000", [](UiSettings&) {}},
        {"ui.width", "wide", [](UiSettings&) {}},
        {"ui.width", " 120 ", [](UiSettings& s) { s.width = 120; }},
        {"ui.width", "+90", [](UiSettings& s) { s.width = 90; }},
        {"ui.width", "-5", [](UiSettings&) {}},
        {"ui.width", "65535", [](UiSettings& s) { s.width = 240; }},
        {"ui.borders", "double", [](UiSettings& s) { s.borders = BorderStyle::double_line; }},
        {"ui.borders", "none", [](UiSettings& s) { s.borders = BorderStyle::none; }},
        {"ui.borders", "Double", [](UiSettings&) {}},
        {"ui.sidebar", "on", [](UiSettings& s) { s.sidebar = AutoSwitch::on; }},
        {"ui.clipboard", "terminal", [](UiSettings& s) { s.clipboard = ClipboardMode::terminal; }},
        {"ui.clipboard", "off", [](UiSettings& s) { s.clipboard = ClipboardMode::off; }},
        {"ui.mouse", "auto", [](UiSettings&) {}},
        {"ui.mouse", "False", [](UiSettings& s) { s.mouse = false; }},
        {"ui.history", "9000", [](UiSettings& s) { s.history = 5000; }},
        {"ui.history", "0", [](UiSettings& s) { s.history = 0; }},
        {"ui.history", "99999999999", [](UiSettings&) {}},
        {"ui.cache", "no", [](UiSettings& s) { s.cache = false; }},
        {"ui.cache", "never", [](UiSettings&) {}},
        {"ui.cache_days", "0", [](UiSettings& s) { s.cache_days = 1; }},
        {"ui.cache_days", "400", [](UiSettings& s) { s.cache_days = 365; }},
        {"ui.cache_days", "x", [](UiSettings&) {}},
        {"colors.dark.accent", "light-blue", [](UiSettings& s) { s.dark.colors[0] = TermColor::named(K::lightblue); }},
        {"colors.light.error", "#000", [](UiSettings& s) { s.light.colors[11] = TermColor::from_rgb(0, 0, 0); }},
        {"colors.light.muted", "200", [](UiSettings& s) { s.light.colors[1] = TermColor::from_index(200); }},
        {"colors.dark.accent", "not a colour", [](UiSettings&) {}},
    };
    for (const auto& c : cases) {
        UiSettings want = defaults();
        c.expect(want);
        EXPECT_EQ(read_ui_settings(lookup_of({{c.key, c.text}})), want) << c.key << " = '" << c.text << "'";
        // A saved value takes effect exactly as reading it would; colours are read only.
        const bool look_key = c.key.starts_with("ui.");
        UiSettings set = defaults();
        // The result tells whether the key is a look setting, not whether the text was usable:
        // ui.width with "wide" gives true and leaves the default in place.
        EXPECT_EQ(set_ui_setting(set, c.key, c.text), look_key) << c.key;
        EXPECT_EQ(set, look_key ? want : defaults()) << c.key << " = '" << c.text << "'";
    }
}

TEST(SetUiSetting, EveryLookKeyOfTheTableIsSetAndItsDefaultTextReadsAsTheDefault) {
    for (const auto& row : tessarin::config::SETTINGS) {
        UiSettings s = defaults();
        EXPECT_EQ(set_ui_setting(s, row.key, row.default_text), row.key.starts_with("ui.")) << row.key;
        EXPECT_EQ(s, defaults()) << row.key;
    }
}

// Each row writes back the text its field was read from, for every word and
// for a number other than the default: a row bound to the wrong member fails.
TEST(UiSettingRows, EachRowWritesBackTheTextItsFieldWasReadFrom) {
    for (const tessarin::config::UiSetting& row : tessarin::config::UI_SETTINGS) {
        // A field with fixed words is tried with every one of them; a numeric one gets the top of
        // its range, which survives clamping unchanged.
        std::vector<std::string> texts(row.member.words.begin(), row.member.words.end());
        if (row.range) texts.push_back(std::to_string(row.range->max));
        ASSERT_FALSE(texts.empty()) << row.key;
        for (const std::string& text : texts) {
            UiSettings s = defaults();
            ASSERT_TRUE(set_ui_setting(s, row.key, text)) << row.key;
            EXPECT_EQ(row.member.text(s), text) << row.key;
            EXPECT_EQ(row.member.text(defaults()), row.default_text) << row.key;
        }
    }
    EXPECT_EQ(tessarin::config::UI_SETTINGS.size(), 12u);
}

TEST(ReadPalette, BrokenDefaultFallsBackToReset) {
    // Position decides the role: the first text is accent, the second muted, the fourth number and
    // the last error. The short #123 doubles each digit to 11 22 33, "nope" does not parse and
    // gives reset, and the look-up's white replaces the 1 of number.
    const std::array<std::string_view, ROLE_COUNT> table{"#123", "nope", "red", "1", "2", "3",
                                                         "4",    "5",    "6",   "7", "8", "9"};
    const Palette p = read_palette("dark", table, lookup_of({{"colors.dark.number", "white"}}));
    EXPECT_EQ(p[Role::accent], TermColor::from_rgb(0x11, 0x22, 0x33));
    EXPECT_EQ(p[Role::muted], TermColor::named(K::reset));
    EXPECT_EQ(p[Role::number], TermColor::named(K::white));
    EXPECT_EQ(p[Role::error], TermColor::from_index(9));
    // The light keys are not read for the dark palette.
    EXPECT_EQ(read_palette("dark", table, lookup_of({{"colors.light.accent", "red"}}))[Role::accent],
              TermColor::from_rgb(0x11, 0x22, 0x33));
}

TEST(ThemeWords, ParseAndName) {
    for (const Theme t : {Theme::automatic, Theme::dark, Theme::light, Theme::ansi, Theme::mono}) {
        EXPECT_EQ(ThemeNames::find(ThemeNames::name(t)), t);
    }
    EXPECT_EQ(ThemeNames::name(Theme::automatic), "auto");
    // The search takes a text exactly, without trimming, whereas ui.theme accepts mono with blanks
    // around it. The spelled-out automatic fails because the word is auto.
    for (const std::string_view word : {"", "Dark", " dark", "automatic", "none"}) {
        EXPECT_EQ(ThemeNames::find(word), std::nullopt) << word;
    }
}

TEST(RgbToIndex, GreysAndColours) {
    struct Case {
        std::uint8_t r, g, b, want;
    };
    // Greys on the ramp start at index 232 with value 8 and go up in tens: 0x80 is 128, and (128 -
    // 8) / 10 = 12 gives 244. Other colours go to the 6x6x6 cube with levels 0, 95, 135, 175, 215
    // and 255: FF B3 66 is nearest to levels 5, 3, 1, so 16 + 5 x 36 + 3 x 6 + 1 = 215. In 47,
    // 114, 115 the halfway value 115 rounds up, giving levels 0, 1, 2. 8B 8F 98 stays in the cube
    // although a grey would be nearer.
    const Case cases[] = {
        {0x00, 0x00, 0x00, 16},  {0x08, 0x08, 0x08, 232}, {0x80, 0x80, 0x80, 244}, {0xEE, 0xEE, 0xEE, 255},
        {0xF0, 0xF0, 0xF0, 231}, {0xFF, 0xFF, 0xFF, 231}, {0xFF, 0x00, 0x00, 196}, {0xFF, 0xB3, 0x66, 215},
        {0x8B, 0x8F, 0x98, 102}, {0xCA, 0x12, 0x43, 161}, {0x00, 0x00, 0xFF, 21},  {47, 114, 115, 16 + 6 + 2},
        {0x07, 0x07, 0x09, 16},  {0x0B, 0x00, 0x00, 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rgb_to_index(c.r, c.g, c.b), c.want) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

TEST(IsTruecolor, OnlyTheTwoExactWords) {
    // Case is ignored, but a blank, a newline or another spelling is not. The last text is split
    // into two literals because the hex escape would otherwise take the c of color as a further
    // digit.
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {"truecolor", true},
        {"TrueColor", true},
        {"24BIT", true},
        {"24bit", true},
        {" truecolor", false},
        {"truecolor\n", false},
        {"24-bit", false},
        {"truecolour", false},
        {std::nullopt, false},
        {"true\xff"
         "color",
         false},
    };
    for (const auto& [value, want] : cases) {
        FakeEnvironment env;
        if (value) env.set("COLORTERM", *value);
        EXPECT_EQ(is_truecolor(env), want) << value.value_or("(unset)");
    }
}

TEST(Detect, ColourModeAndPaletteFromThemeAndTerminal) {
    const UiSettings base = defaults();
    const auto dark_accent = TermColor::from_rgb(0xFF, 0xB3, 0x66);
    const auto light_accent = TermColor::from_rgb(0xB3, 0x59, 0x00);
    struct Case {
        Theme theme;
        std::map<std::string, std::string, std::less<>> vars;
        ColorMode mode;
        std::optional<TermColor> accent;
    };
    // The automatic theme gives palette mode for truecolor or a lower-case 256color in TERM, and
    // ansi otherwise. Dark and light give palette mode and keep their own palette whatever
    // COLORFGBG says, while the other themes take the background from it. Without truecolor the
    // accent FF B3 66 is reduced to index 215, as the Theme::dark case with no variables shows.
    const std::vector<Case> cases = {
        {Theme::automatic, {{"COLORTERM", "truecolor"}}, ColorMode::palette, dark_accent},
        {Theme::automatic, {{"TERM", "xterm-256color"}}, ColorMode::palette, TermColor::from_index(215)},
        {Theme::automatic, {{"TERM", "XTERM-256COLOR"}}, ColorMode::ansi, TermColor::from_index(215)},
        {Theme::automatic, {}, ColorMode::ansi, TermColor::from_index(215)},
        {Theme::automatic, {{"COLORTERM", "24bit"}, {"COLORFGBG", "0;15"}}, ColorMode::palette, light_accent},
        {Theme::dark, {}, ColorMode::palette, TermColor::from_index(215)},
        {Theme::dark, {{"COLORTERM", "truecolor"}, {"COLORFGBG", "0;15"}}, ColorMode::palette, dark_accent},
        {Theme::light, {{"COLORTERM", "truecolor"}}, ColorMode::palette, light_accent},
        {Theme::ansi, {{"COLORTERM", "truecolor"}, {"COLORFGBG", "15"}}, ColorMode::ansi, light_accent},
        {Theme::mono, {{"COLORTERM", "truecolor"}, {"COLORFGBG", "0;7"}}, ColorMode::none, light_accent},
        {Theme::mono, {{"COLORTERM", "truecolor"}}, ColorMode::none, dark_accent},
    };
    for (const auto& c : cases) {
        FakeEnvironment env;
        for (const auto& [name, value] : c.vars) env.set(name, value);
        UiSettings s = base;
        s.theme = c.theme;
        const Appearance look = detect(s, env);
        EXPECT_EQ(look.color_mode, c.mode) << ThemeNames::name(c.theme);
        EXPECT_EQ(look.palette[Role::accent], c.accent) << ThemeNames::name(c.theme);
        EXPECT_EQ(look.settings, s);
    }
}

TEST(Detect, ReducesEveryRgbColourButKeepsOtherKinds) {
    UiSettings s = defaults();
    s.theme = Theme::light;
    s.light.colors[1] = TermColor::named(K::lightcyan);
    s.light.colors[2] = TermColor::from_index(3);
    s.light.colors[3] = std::nullopt;
    FakeEnvironment env;
    // With no COLORTERM set the terminal counts as lacking true colour, so the RGB error colour CA
    // 12 43 becomes 161, which is 16 + 4 x 36 + 0 x 6 + 1. Named, indexed and unset colours must
    // pass through.
    const Appearance look = detect(s, env);
    EXPECT_EQ(look.palette[Role::error], TermColor::from_index(161));
    EXPECT_EQ(look.palette[Role::muted], TermColor::named(K::lightcyan));
    EXPECT_EQ(look.palette[Role::border], TermColor::from_index(3));
    EXPECT_EQ(look.palette[Role::number], std::nullopt);
    for (const auto& color : look.palette.colors) {
        if (color) {
            EXPECT_NE(color->kind, K::rgb);
        }
    }
    // The settings keep the palettes as configured.
    EXPECT_EQ(look.settings.light[Role::error], TermColor::from_rgb(0xCA, 0x12, 0x43));
}

TEST(Detect, BackgroundFromColorfgbg) {
    // The last field decides, and 7 or 15 there means a light background. A plus sign or a leading
    // zero is accepted, but a trailing blank or an empty field is not, and the dark palette is
    // then used.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0;15", true},  {"15", true},   {"0;+7", true}, {"1;2;7", true},  {"15;0", false}, {"default;default", false},
        {"0;7 ", false}, {"0;+", false}, {"0;", false},  {"0;256", false}, {"7;", false},   {"0;07", true},
    };
    UiSettings s = defaults();
    s.theme = Theme::ansi;
    for (const auto& [value, light] : cases) {
        FakeEnvironment env;
        // True colour keeps detect from reducing the RGB values, so the palettes can be compared
        // whole.
        env.set("COLORTERM", "truecolor").set("COLORFGBG", value);
        EXPECT_EQ(detect(s, env).palette, light ? s.light : s.dark) << "'" << value << "'";
    }
}

TEST(Detect, UnicodeFromSwitchTermAndLocale) {
    struct Case {
        AutoSwitch unicode;
        std::map<std::string, std::string, std::less<>> vars;
        bool want;
    };
    // The switch decides first. On automatic, a TERM that is dumb or set but empty means no
    // Unicode. After that the first non-empty one of LC_ALL, LC_CTYPE and LANG decides by naming
    // UTF-8, with or without the hyphen and in any case: an empty LC_ALL gives way to an LC_CTYPE
    // of C, so LANG is not reached. With no locale set the answer is yes, and an LC_ALL that is
    // not valid UTF-8 does not count against it.
    const std::vector<Case> cases = {
        {AutoSwitch::on, {{"TERM", "dumb"}}, true},
        {AutoSwitch::off, {{"LANG", "en_US.UTF-8"}}, false},
        {AutoSwitch::automatic, {}, true},
        {AutoSwitch::automatic, {{"TERM", "dumb"}, {"LANG", "en_US.UTF-8"}}, false},
        {AutoSwitch::automatic, {{"TERM", ""}, {"LC_ALL", "en_US.UTF-8"}}, false},
        {AutoSwitch::automatic, {{"LC_ALL", ""}, {"LC_CTYPE", "C"}, {"LANG", "en_US.UTF-8"}}, false},
        {AutoSwitch::automatic, {{"LC_ALL", "en_US.utf8"}, {"LC_CTYPE", "C"}}, true},
        {AutoSwitch::automatic, {{"LC_ALL", "\xff"}, {"LANG", "de_DE.UTF-8"}}, true},
        {AutoSwitch::automatic, {{"LANG", "POSIX"}}, false},
        {AutoSwitch::automatic, {{"TERM", "xterm"}, {"LC_CTYPE", "EN_us.Utf-8"}}, true},
    };
    for (const auto& c : cases) {
        FakeEnvironment env;
        for (const auto& [name, value] : c.vars) env.set(name, value);
        UiSettings s = defaults();
        s.unicode = c.unicode;
        std::string label;
        for (const auto& [name, value] : c.vars) label += name + "=" + value + " ";
        EXPECT_EQ(detect(s, env).unicode, c.want) << label;
    }
}

TEST(AnswerWidth, ColumnsConsoleAndSetting) {
    struct Case {
        std::optional<std::string> columns;
        std::optional<std::uint16_t> console;
        std::uint16_t setting;
        std::uint16_t want;
    };
    // COLUMNS wins over the console width, and 80 is used when neither helps; the result is capped
    // by the setting and raised to at least 40. So 300 with a setting of 100 gives 100, and 20
    // gives 40. A COLUMNS of 0, abc or 70000, which does not fit 16 bits, is passed over in favour
    // of the console.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 100, 80},
        {std::nullopt, 132, 240, 132},
        {"0", 90, 240, 90},
        {"abc", std::nullopt, 240, 80},
        {"300", 50, 100, 100},
        {"50", 200, 240, 50},
        {"20", 200, 240, 40},
        {" +70 ", 200, 240, 70},
        {"70000", 60, 240, 60},
        {std::nullopt, 10, 240, 40},
        {"1000", std::nullopt, 240, 240},
    };
    for (const auto& c : cases) {
        FakeEnvironment env;
        if (c.columns) env.set("COLUMNS", *c.columns);
        env.columns = c.console;
        EXPECT_EQ(answer_width(true, c.setting, env), (CanvasOptions{c.want, true})) << c.columns.value_or("-");
    }
    FakeEnvironment env;
    EXPECT_FALSE(answer_width(false, 100, env).colour);
}

TEST(IsInteractive, TerminalsJsonAndTheVariable) {
    // Unset, empty and the words for no (False, 0, no, OFF, with case and surrounding blanks
    // ignored) leave the session interactive; other text, even a word without meaning, switches
    // that off.
    const std::vector<std::pair<std::optional<std::string>, bool>> variable = {
        {std::nullopt, true}, {"", true},      {"False", true}, {" 0 ", true},       {"no", true},
        {"OFF", true},        {"true", false}, {"1", false},    {"anything", false}, {" yes ", false},
    };
    for (const auto& [value, want] : variable) {
        FakeEnvironment env;
        env.stdin_terminal = env.stderr_terminal = true;
        if (value) env.set("TESSARIN_NON_INTERACTIVE", *value);
        EXPECT_EQ(is_interactive(false, env), want) << value.value_or("(unset)");
        // The first argument rules out interaction whatever the terminals and the variable say.
        EXPECT_FALSE(is_interactive(true, env));
    }
    FakeEnvironment env;
    env.stdin_terminal = true;
    env.stdout_terminal = true;
    EXPECT_FALSE(is_interactive(false, env));  // stderr redirected
    env.stderr_terminal = true;
    env.stdin_terminal = false;
    EXPECT_FALSE(is_interactive(false, env));
}

Appearance look_in(ColorMode mode) {
    Appearance look;
    look.color_mode = mode;
    look.palette = defaults().dark;
    return look;
}

TEST(ClassStyle, ByModeAndClass) {
    // Binding the reference to a member of the temporary keeps the whole temporary alive until the
    // end of the test.
    const Palette& p = defaults().dark;
    struct Case {
        TokenClass token_class;
        ColorMode mode;
        std::optional<TermColor> fg;
        Modifiers add;
    };
    // Palette mode takes the colour from the role, ansi a fixed named colour, and none has no
    // colour at all. Modifiers can differ between modes: Constant becomes italic only without
    // colour, and Operator is dim in ansi, where it has no colour of its own.
    const std::vector<Case> cases = {
        {TokenClass::Number, ColorMode::palette, p[Role::number], {}},
        {TokenClass::Number, ColorMode::ansi, TermColor::named(K::cyan), {}},
        {TokenClass::Number, ColorMode::none, std::nullopt, {}},
        {TokenClass::String, ColorMode::ansi, TermColor::named(K::green), {}},
        {TokenClass::Function, ColorMode::palette, p[Role::function], Modifier::bold},
        {TokenClass::Function, ColorMode::none, std::nullopt, Modifier::bold},
        {TokenClass::Call, ColorMode::ansi, TermColor::named(K::blue), Modifier::italic},
        {TokenClass::Constant, ColorMode::palette, p[Role::constant], {}},
        {TokenClass::Constant, ColorMode::ansi, TermColor::named(K::magenta), {}},
        {TokenClass::Constant, ColorMode::none, std::nullopt, Modifier::italic},
        {TokenClass::Keyword, ColorMode::ansi, TermColor::named(K::magenta), Modifier::bold},
        {TokenClass::Operator, ColorMode::palette, p[Role::muted], {}},
        {TokenClass::Operator, ColorMode::ansi, std::nullopt, Modifier::dim},
        {TokenClass::Punctuation, ColorMode::none, std::nullopt, Modifier::dim},
        {TokenClass::Parameter, ColorMode::palette, p[Role::parameter], Modifier::italic},
        {TokenClass::Error, ColorMode::ansi, TermColor::named(K::red), Modifier::underlined},
        {TokenClass::Error, ColorMode::none, std::nullopt, Modifier::underlined},
    };
    for (const auto& c : cases) {
        TextStyle want;
        want.fg = c.fg;
        want.add = c.add;
        EXPECT_EQ(class_style(c.token_class, look_in(c.mode)), want)
            << static_cast<int>(c.token_class) << " mode " << static_cast<int>(c.mode);
    }
    for (const ColorMode mode : {ColorMode::palette, ColorMode::ansi, ColorMode::none}) {
        EXPECT_EQ(class_style(TokenClass::Name, look_in(mode)), TextStyle{});
    }
    Appearance unset = look_in(ColorMode::palette);
    // An unset role gives no colour; there is no falling back to the cyan of ansi mode.
    unset.palette.colors[static_cast<std::size_t>(Role::number)] = std::nullopt;
    EXPECT_EQ(class_style(TokenClass::Number, unset), TextStyle{});
}

TEST(AppearanceSlot, FirstUseFromManyThreadsStoresOneRecord) {
    FakeEnvironment env;
    // In an empty environment the mode would be ansi and Unicode on, so the values checked below
    // show that the first get() read these variables.
    env.set("COLORTERM", "truecolor").set("LANG", "C");
    tessarin::platform::ScopedEnvironment scoped(env);
    Slot slot;
    std::vector<const Appearance*> seen(16);
    {
        // The threads join when this vector is destroyed at the end of the block, so seen is
        // complete before it is read.
        std::vector<std::jthread> threads;
        for (auto& out : seen) threads.emplace_back([&slot, &out] { out = &slot.get(); });
    }
    EXPECT_EQ(std::set<const Appearance*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen[0]->settings, defaults());
    EXPECT_EQ(seen[0]->color_mode, ColorMode::palette);
    EXPECT_FALSE(seen[0]->unicode);
    // A later install finds the slot filled.
    UiSettings mono = defaults();
    mono.theme = Theme::mono;
    slot.install(mono);
    EXPECT_EQ(&slot.get(), seen[0]);
}

TEST(AppearanceSlot, InstallOnceThenReplaceKeepsOldReferences) {
    FakeEnvironment env;
    tessarin::platform::ScopedEnvironment scoped(env);
    Slot slot;
    UiSettings first = defaults();
    first.theme = Theme::mono;
    first.width = 60;
    slot.install(first);
    const Appearance& installed = slot.get();
    EXPECT_EQ(installed.color_mode, ColorMode::none);
    EXPECT_EQ(installed.settings.width, 60);

    UiSettings second = defaults();
    second.theme = Theme::light;
    slot.install(second);
    EXPECT_EQ(&slot.get(), &installed);

    Appearance fresh = detect(second, env);
    // Unlike install, replace publishes a new record at another address; the old one must stay
    // alive for whoever still holds a reference from get().
    slot.replace(fresh);
    EXPECT_EQ(slot.get(), fresh);
    EXPECT_NE(&slot.get(), &installed);
    EXPECT_EQ(installed.color_mode, ColorMode::none);  // the old record is still whole
    EXPECT_EQ(installed.settings.width, 60);
}

TEST(AppearanceSlot, ReadersDuringReplacementsSeeWholeRecords) {
    FakeEnvironment env;
    tessarin::platform::ScopedEnvironment scoped(env);
    Slot slot;
    slot.install(defaults());
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    {
        std::vector<std::jthread> readers;
        for (int i = 0; i < 4; ++i) {
            readers.emplace_back([&] {
                while (!stop.load()) {
                    // Both fields are read through one reference, so they must belong to the same
                    // record even if a replacement happens in between. Width 100 is let through
                    // because the defaults installed first need not have width and history equal.
                    const Appearance& look = slot.get();
                    // Every record stored below keeps width and history equal.
                    if (look.settings.width != 100 && look.settings.width != look.settings.history) ++torn;
                }
            });
        }
        // Publishes 200 records, widths 40 to 239, while the readers are running; the last one is
        // what get() must return afterwards.
        for (std::uint16_t w = 40; w < 240; ++w) {
            Appearance next;
            next.settings.width = w;
            next.settings.history = w;
            slot.replace(next);
        }
        // Has to come before the end of the block: the destructor of readers joins threads whose
        // loops end only on this flag.
        stop = true;
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(slot.get().settings.width, 239);
}

}  // namespace

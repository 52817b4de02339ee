#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/color.hpp"

namespace tessarin::term {

/// The text attributes a style can add or remove.
enum class Modifier : std::uint16_t {
    bold = 1u << 0,
    dim = 1u << 1,
    italic = 1u << 2,
    underlined = 1u << 3,
    slow_blink = 1u << 4,
    rapid_blink = 1u << 5,
    reversed = 1u << 6,
    hidden = 1u << 7,
    crossed_out = 1u << 8,
};

/// A set of `Modifier`s.
struct Modifiers {
    std::uint16_t bits = 0;

    constexpr Modifiers() noexcept = default;
    constexpr Modifiers(Modifier m) noexcept : bits(static_cast<std::uint16_t>(m)) {}  // NOLINT: a set of one

    constexpr bool has(Modifier m) const noexcept { return (bits & static_cast<std::uint16_t>(m)) != 0; }
    constexpr bool empty() const noexcept { return bits == 0; }
    constexpr Modifiers operator|(Modifiers other) const noexcept { return from_bits(bits | other.bits); }
    constexpr Modifiers without(Modifiers other) const noexcept { return from_bits(bits & ~other.bits); }
    constexpr bool operator==(const Modifiers&) const = default;

    static constexpr Modifiers from_bits(unsigned b) noexcept {
        Modifiers m;
        m.bits = static_cast<std::uint16_t>(b);
        return m;
    }
};

constexpr Modifiers operator|(Modifier a, Modifier b) noexcept { return Modifiers(a) | Modifiers(b); }

/// A text style as the terminal toolkit holds it: optional colours and the
/// attributes it adds and removes. The empty style changes nothing.
struct TextStyle {
    std::optional<TermColor> fg;
    std::optional<TermColor> bg;
    std::optional<TermColor> underline_color;
    Modifiers add;
    Modifiers sub;

    /// This style with `other` laid over it: colours `other` sets win, and
    /// its added and removed attributes override ours.
    constexpr TextStyle patch(const TextStyle& other) const noexcept {
        TextStyle s = *this;
        if (other.fg) s.fg = other.fg;
        if (other.bg) s.bg = other.bg;
        if (other.underline_color) s.underline_color = other.underline_color;
        s.add = s.add.without(other.sub) | other.add;
        s.sub = s.sub.without(other.add) | other.sub;
        return s;
    }

    constexpr TextStyle with_fg(std::optional<TermColor> c) const noexcept {
        TextStyle s = *this;
        s.fg = c;
        return s;
    }
    constexpr TextStyle adding(Modifiers m) const noexcept {
        TextStyle s = *this;
        s.add = s.add | m;
        s.sub = s.sub.without(m);
        return s;
    }

    /// The SGR sequences that turn this style on over the terminal's default,
    /// one a sequence: the added attributes in their order (bold, dim, italic,
    /// underlined, reversed, crossed out), then the foreground and background
    /// colours. Blinking, hidden text and the underline colour are the screen's
    /// alone (screen.hpp).
    std::string start() const;
    /// `text` between `start()` and `kStyleReset`; unchanged when the style
    /// starts nothing (no reset either).
    std::string paint(std::string_view text) const;

    bool operator==(const TextStyle&) const = default;
};

/// The style that only sets a named foreground colour.
constexpr TextStyle foreground(TermColor::Kind kind) noexcept { return TextStyle{}.with_fg(TermColor::named(kind)); }

/// The sequence that ends every style: back to the terminal's default.
inline constexpr std::string_view kStyleReset = "\x1b[0m";

/// One complete SGR sequence for a style; it starts by resetting, so it sets
/// the whole style of what follows (the attributes `start` writes, then the colours).
std::string style_sequence(const TextStyle& style);

/// The SGR parameters of a colour as foreground or background; none for reset.
std::vector<std::string> color_parts(TermColor color, bool background);

/// A run of text in one style.
struct TextRun {
    std::string text;
    TextStyle style;

    bool operator==(const TextRun&) const = default;
};

enum class Alignment : std::uint8_t { left, center, right };

/// A line of runs; `style` is patched by every run's own style.
struct TextLine {
    std::vector<TextRun> runs;
    TextStyle style;
    std::optional<Alignment> alignment;

    bool operator==(const TextLine&) const = default;
};

/// Text that may hold SGR escape sequences.
struct StyledStr {
    std::string ansi;

    /// The text without its escape sequences.
    std::string plain() const;
    bool operator==(const StyledStr&) const = default;
};

/// `text` with every SGR escape sequence (ESC "[" ... "m") removed.
std::string strip_styles(std::string_view text);

/// The text to write: as it is with colour, without escapes otherwise.
std::string for_output(const StyledStr& text, bool color);

/// Looks up an environment variable: its raw bytes, or none when unset. The
/// command-line parser reads the environment only through this, so tests pass a map.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

enum class ColorChoice : std::uint8_t { automatic, always, never };

/// Whether to colour a stream. Automatic follows the usual switches: NO_COLOR
/// (set, not empty) turns colour off, CLICOLOR_FORCE (set, not "0") turns it
/// on, TERM "dumb" and CLICOLOR "0" turn it off; otherwise a terminal gets
/// colour.
bool color_enabled(ColorChoice choice, bool is_terminal, const EnvLookup& env);

}  // namespace tessarin::term

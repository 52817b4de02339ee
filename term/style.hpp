#pragma once

#include <cstdint>
#include <optional>
#include <string>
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

    bool operator==(const TextStyle&) const = default;
};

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

}  // namespace tessarin::term

#pragma once

#include <cstdint>

namespace tessarin::term {

/// A colour as the terminal takes it: its default, one of the 16 named
/// colours, a 24-bit colour or an entry of the 256-colour table.
struct TermColor {
    enum class Kind : std::uint8_t {
        reset,
        black,
        red,
        green,
        yellow,
        blue,
        magenta,
        cyan,
        gray,
        darkgray,
        lightred,
        lightgreen,
        lightyellow,
        lightblue,
        lightmagenta,
        lightcyan,
        white,
        rgb,
        indexed,
    };

    Kind kind = Kind::reset;
    std::uint8_t r = 0, g = 0, b = 0;  ///< for `rgb`
    std::uint8_t index = 0;            ///< for `indexed`

    static constexpr TermColor named(Kind kind) noexcept { return TermColor{kind}; }
    static constexpr TermColor from_rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
        return TermColor{Kind::rgb, r, g, b, 0};
    }
    static constexpr TermColor from_index(std::uint8_t n) noexcept { return TermColor{Kind::indexed, 0, 0, 0, n}; }

    bool operator==(const TermColor&) const = default;
};

}  // namespace tessarin::term

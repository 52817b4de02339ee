#pragma once

#include <string_view>

#include "term/buffer.hpp"
#include "term/rect.hpp"
#include "term/style.hpp"

namespace tessarin::term {

/// The symbols a box is drawn with.
struct BorderSet {
    std::string_view top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};

inline constexpr BorderSet ROUNDED_BORDER{"╭", "╮", "╰", "╯", "─", "│"};
inline constexpr BorderSet PLAIN_BORDER{"┌", "┐", "└", "┘", "─", "│"};
inline constexpr BorderSet DOUBLE_BORDER{"╔", "╗", "╚", "╝", "═", "║"};
inline constexpr BorderSet ASCII_BORDER{"+", "+", "+", "+", "-", "|"};

/// Which lines of a box are drawn: all four, or only the top one (the
/// horizontal line across the whole top row, without corners).
enum class Sides : std::uint8_t { all, top };

/// Draws the box lines of `rect` in `style`, inside the rectangle's own
/// cells; what lies within them is left as it is.
void draw_border(Buffer& buffer, const Rect& rect, const BorderSet& set, Sides sides, const TextStyle& style);

}  // namespace tessarin::term

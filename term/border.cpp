/*
 * Draws a box, or just its top line, by writing one symbol at a time through Buffer::set_string,
 * which ignores positions outside the buffer's area.
 */
#include "term/border.hpp"

namespace tessarin::term {

void draw_border(Buffer& buffer, const Rect& rect, const BorderSet& set, Sides sides, const TextStyle& style) {
    if (rect.empty()) return;
    const std::uint16_t last_x = static_cast<std::uint16_t>(rect.right() - 1);
    const std::uint16_t last_y = static_cast<std::uint16_t>(rect.bottom() - 1);
    for (std::uint16_t x = rect.x; x <= last_x; ++x) {
        buffer.set_string(x, rect.y, set.horizontal, style, 1);
        if (sides == Sides::all) buffer.set_string(x, last_y, set.horizontal, style, 1);
    }
    if (sides == Sides::top) return;
    for (std::uint16_t y = rect.y; y <= last_y; ++y) {
        buffer.set_string(rect.x, y, set.vertical, style, 1);
        buffer.set_string(last_x, y, set.vertical, style, 1);
    }
    // Corners come last because both loops above also write the corner cells. In a rectangle of
    // one cell the bottom right corner is what remains.
    buffer.set_string(rect.x, rect.y, set.top_left, style, 1);
    buffer.set_string(last_x, rect.y, set.top_right, style, 1);
    buffer.set_string(rect.x, last_y, set.bottom_left, style, 1);
    buffer.set_string(last_x, last_y, set.bottom_right, style, 1);
}

}  // namespace tessarin::term

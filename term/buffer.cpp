/*
 * Holds a grid of styled cells and writes text into it. set_line feeds its runs to set_string,
 * which splits text into symbols and places them through put, while clear blanks a rectangle. A
 * wide symbol takes two cells, the second with an empty symbol; put and clear repair a pair when
 * they touch half of it, so a covered cell always has its wide symbol directly to the left.
 */
#include "term/buffer.hpp"

#include <algorithm>

#include "term/symbols.hpp"

namespace tessarin::term {

void Cell::patch(const TextStyle& style) noexcept {
    if (style.fg) fg = *style.fg;
    if (style.bg) bg = *style.bg;
    if (style.underline_color) underline_color = *style.underline_color;
    // Removal comes first, so an attribute in both sets ends up set.
    modifiers = modifiers.without(style.sub) | style.add;
}

TextStyle Cell::style() const noexcept { return TextStyle{fg, bg, underline_color, modifiers, {}}; }

void Cell::reset() noexcept {
    fg = bg = underline_color = TermColor{};
    modifiers = {};
    if (symbol_.size() != 1 || symbol_[0] != ' ') symbol_.assign(1, ' ');
}

Buffer::Buffer(const Rect& area) : area_(area), cells_(area.area()) {}

void Buffer::resize(const Rect& area) {
    area_ = area;
    cells_.assign(area.area(), Cell{});
}

void Buffer::reset() noexcept {
    for (Cell& c : cells_) c.reset();
}

void Buffer::clear(const Rect& rect) noexcept {
    const Rect r = rect.intersection(area_);
    if (r.empty()) return;
    for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
        // The left edge is checked before the row is reset, since reset fills the first cell and
        // hides that it was covered. A covered cell is never first in a row, so r.x - 1 stays
        // inside the area.
        if (at(r.x, y).covered()) at(static_cast<std::uint16_t>(r.x - 1), y).symbol_ = " ";
        if (r.right() < area_.right() && at(r.right(), y).covered()) at(r.right(), y).symbol_ = " ";
        for (std::uint16_t x = r.x; x < r.right(); ++x) at(x, y).reset();
    }
}

void Buffer::put(std::uint16_t x, std::uint16_t y, std::string_view symbol, std::size_t width, const TextStyle& style) {
    const std::uint16_t right = area_.right();
    Cell& cell = at(x, y);
    // The left half of a wide symbol whose right half this overwrites.
    if (cell.covered()) at(static_cast<std::uint16_t>(x - 1), y).symbol_ = " ";
    // Replacing a wide symbol at column 4 by a narrow one gives after = 5, a covered cell, which
    // then becomes a space.
    const auto after = static_cast<std::uint16_t>(x + width);
    // The right half of a wide symbol whose left half this overwrites.
    if (after < right && at(after, y).covered()) at(after, y).symbol_ = " ";
    if (cell.symbol_ != symbol) cell.symbol_.assign(symbol);
    cell.patch(style);
    if (width == 2) {
        Cell& half = at(static_cast<std::uint16_t>(x + 1), y);
        half.symbol_.clear();
        half.patch(style);
    }
}

std::uint16_t Buffer::set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const TextStyle& style,
                                 std::uint16_t max_width) {
    if (!area_.contains(x, y)) return x;
    const std::uint16_t limit = std::min(area_.right(), saturating_add(x, max_width));
    std::uint16_t col = x;
    SymbolReader reader(text);
    Symbol s;
    bool wrote = false;
    while (reader.next(s)) {
        if (s.width == 0) {
            if (wrote) {
                // After a wide symbol at column 4, col is 6 and column 5 is covered, so the
                // zero-width symbol joins the one at 4.
                std::uint16_t last = static_cast<std::uint16_t>(col - 1);
                if (at(last, y).covered()) --last;
                at(last, y).symbol_.append(s.text);
            }
            continue;
        }
        // put relies on this test, because a wide symbol also writes the cell at col + 1.
        if (unsigned{col} + s.width > limit) break;
        put(col, y, s.text, s.width, style);
        col = static_cast<std::uint16_t>(col + s.width);
        wrote = true;
    }
    return col;
}

std::uint16_t Buffer::set_line(std::uint16_t x, std::uint16_t y, const TextLine& line, std::uint16_t max_width) {
    const std::uint16_t limit = saturating_add(x, max_width);
    std::uint16_t col = x;
    for (const TextRun& run : line.runs) {
        if (col >= limit) break;
        col = set_string(col, y, run.text, line.style.patch(run.style), static_cast<std::uint16_t>(limit - col));
    }
    return col;
}

std::vector<std::string> Buffer::rows() const {
    std::vector<std::string> out;
    out.reserve(area_.height);
    for (std::uint16_t y = area_.y; y < area_.bottom(); ++y) {
        std::string row;
        for (std::uint16_t x = area_.x; x < area_.right(); ++x) row += at(x, y).symbol();
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace tessarin::term

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/color.hpp"
#include "term/rect.hpp"
#include "term/style.hpp"

namespace tessarin::term {

/// One character cell: its symbol (a grapheme cluster), its colours (reset is
/// the terminal's default) and its attributes. A wide symbol covers the cell
/// after it, which then holds no symbol. Symbols change only through
/// `Buffer`, which keeps wide symbols and their covered cells in step; the
/// colours and attributes may be changed in place.
class Cell {
public:
    TermColor fg;
    TermColor bg;
    TermColor underline_color;
    Modifiers modifiers;

    const std::string& symbol() const noexcept { return symbol_; }
    /// True for the cell that the wide symbol before it covers.
    bool covered() const noexcept { return symbol_.empty(); }

    /// Lays `style` over the cell: colours it sets replace the cell's, then its
    /// removed attributes go and its added ones are set.
    void patch(const TextStyle& style) noexcept;
    /// The cell's look as a style that sets every colour.
    TextStyle style() const noexcept;
    bool operator==(const Cell&) const = default;

private:
    friend class Buffer;
    /// A space in the terminal's default colours, no attributes.
    void reset() noexcept;

    std::string symbol_ = " ";
};

/// The cells of a rectangle of the screen, row by row. Cells are addressed by
/// screen position; positions outside the area are never written.
class Buffer {
public:
    Buffer() = default;
    /// All cells of `area` blank.
    explicit Buffer(const Rect& area);

    const Rect& area() const noexcept { return area_; }
    /// The cells of the new area, all blank.
    void resize(const Rect& area);
    /// Every cell blank.
    void reset() noexcept;
    /// The cells of `rect` within the area blank; a wide symbol cut by its
    /// edge leaves a blank in its place outside.
    void clear(const Rect& rect) noexcept;

    /// The cell at a position inside the area.
    Cell& at(std::uint16_t x, std::uint16_t y) noexcept { return cells_[index(x, y)]; }
    const Cell& at(std::uint16_t x, std::uint16_t y) const noexcept { return cells_[index(x, y)]; }
    const std::vector<Cell>& cells() const noexcept { return cells_; }

    /// Writes `text` from (x, y) rightwards in `style` (laid over each cell),
    /// within `max_width` columns and the area; returns the column after the
    /// last symbol written. Text is read as `SymbolReader` reads it, so no
    /// control or bidirectional character reaches a cell; a zero-width symbol
    /// joins the one before it, and one with nothing before it is dropped. A
    /// symbol that does not fit whole ends the text. A wide symbol partly
    /// overwritten leaves a blank where its other half was.
    std::uint16_t set_string(std::uint16_t x, std::uint16_t y, std::string_view text, const TextStyle& style,
                             std::uint16_t max_width = 0xFFFF);
    /// `set_string` for every run of `line`, in the line's style patched by
    /// the run's.
    std::uint16_t set_line(std::uint16_t x, std::uint16_t y, const TextLine& line, std::uint16_t max_width = 0xFFFF);

    /// The rows as text, one string per row, covered cells left out: what a
    /// test compares with a golden snippet.
    std::vector<std::string> rows() const;

private:
    std::size_t index(std::uint16_t x, std::uint16_t y) const noexcept {
        return std::size_t{static_cast<std::uint16_t>(y - area_.y)} * area_.width +
               static_cast<std::uint16_t>(x - area_.x);
    }
    /// Puts one symbol of width 1 or 2 at (x, y), blanking what is left of a
    /// wide symbol it breaks.
    void put(std::uint16_t x, std::uint16_t y, std::string_view symbol, std::size_t width, const TextStyle& style);

    Rect area_;
    std::vector<Cell> cells_;
};

}  // namespace tessarin::term

/*
 * Draws styled lines into a rectangle in three steps. Each line is split into symbols that carry
 * their merged style, the symbols are wrapped into rows if asked, and each row is placed by its
 * alignment. Widths are counted in terminal columns, not bytes, so wide symbols and combining
 * marks keep their place.
 */
#include "term/paragraph.hpp"

#include <string>

#include "term/symbols.hpp"

namespace tessarin::term {
namespace {

/// A symbol of a line with the style it is drawn in.
struct Piece {
    std::string text;
    std::size_t width = 0;
    TextStyle style;
    bool blank() const { return text == " "; }
};

using Row = std::vector<Piece>;

/// The symbols of `line`; a zero-width one joins the one before it.
Row pieces_of(const TextLine& line) {
    Row out;
    for (const TextRun& run : line.runs) {
        const TextStyle style = line.style.patch(run.style);
        SymbolReader reader(run.text);
        Symbol s;
        while (reader.next(s)) {
            // A mark joins the symbol before it, even one from an earlier run, and takes that
            // symbol's style. With nothing before it in the line, it is dropped.
            if (s.width == 0) {
                if (!out.empty()) out.back().text += s.text;
                continue;
            }
            out.push_back({std::string(s.text), s.width, style});
        }
    }
    return out;
}

std::size_t width_of(const Row& row, std::size_t from = 0) {
    std::size_t w = 0;
    for (std::size_t i = from; i < row.size(); ++i) w += row[i].width;
    return w;
}

void drop_trailing_blanks(Row& row) {
    while (!row.empty() && row.back().blank()) row.pop_back();
}

/// Greedy word wrap of one line into rows of at most `width` columns.
std::vector<Row> wrap_row(const Row& line, std::size_t width) {
    std::vector<Row> rows;
    Row row;
    std::size_t row_width = 0;
    std::size_t word_start = 0;  // where the row's last word begins
    bool continued = false;
    // Closes the current row and starts the next with `next`, the part of a word carried over. The
    // width is counted again because the carried symbols already fill columns.
    const auto finish = [&](Row next) {
        drop_trailing_blanks(row);
        rows.push_back(std::move(row));
        row = std::move(next);
        row_width = width_of(row);
        word_start = 0;
        continued = true;
    };
    for (const Piece& p : line) {
        // Blanks at a break vanish, while the line's own leading blanks stay, since `continued` is
        // still false there.
        if (continued && row.empty() && p.blank()) continue;
        // The check for an empty row lets a symbol wider than `width` take a row instead of
        // leaving empty ones.
        if (row_width + p.width > width && !row.empty()) {
            if (p.blank()) {
                finish({});
                continue;
            }
            // With width 4, "ab cde" overflows at "d" with `word_start` 3: "c" moves on, "ab" is
            // finished, and the next row becomes "cde".
            if (word_start > 0) {
                Row tail(row.begin() + static_cast<std::ptrdiff_t>(word_start), row.end());
                row.resize(word_start);
                finish(std::move(tail));
            } else {
                finish({});
            }
            // A wide symbol may still not fit after the carried word: 3 columns and 2 more exceed
            // 4, so the word is broken here.
            if (row_width + p.width > width && !row.empty()) finish({});
        }
        row.push_back(p);
        row_width += p.width;
        if (p.blank()) word_start = row.size();
    }
    // Pushed even when empty, so an empty line still takes up one row.
    rows.push_back(std::move(row));
    return rows;
}

void draw_row(Buffer& buffer, const Rect& area, std::uint16_t y, const Row& row, Alignment alignment) {
    const std::size_t w = width_of(row);
    std::size_t offset = 0;
    // A row as wide as the area or wider starts at the left edge; subtracting then would wrap
    // around.
    if (w < area.width) {
        if (alignment == Alignment::right) offset = area.width - w;
        if (alignment == Alignment::center) offset = (area.width - w) / 2;
    }
    std::uint16_t x = saturating_add(area.x, static_cast<std::uint16_t>(offset));
    for (const Piece& p : row) {
        // A wide symbol that would cross the right edge is left out whole.
        if (unsigned{x} + p.width > area.right()) break;
        x = buffer.set_string(x, y, p.text, p.style, static_cast<std::uint16_t>(p.width));
    }
}

}  // namespace

void Paragraph::render(Buffer& buffer, const Rect& area) const {
    if (area.empty()) return;
    std::uint16_t y = area.y;
    for (const TextLine& line : lines) {
        const Alignment a = line.alignment.value_or(alignment);
        const Row all = pieces_of(line);
        std::vector<Row> rows = wrap ? wrap_row(all, area.width) : std::vector<Row>{all};
        for (const Row& row : rows) {
            if (y >= area.bottom()) return;
            draw_row(buffer, area, y, row, a);
            ++y;
        }
    }
}

}  // namespace tessarin::term

#pragma once

// The character canvas: styled lines folded to a width with hanging indents,
// the label column of cards, and the printer that turns the folded rows into
// text with SGR sequences.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/appearance.hpp"
#include "src/ui/style.hpp"
#include "term/width.hpp"

namespace tessarin::ui::canvas {

using term::display_width;

/// The style of labels and label columns: the palette's muted colour, or dim
/// when the look has no palette. `wrap_cells` recognises a label column by it.
TextStyle label_style();
TextStyle label_style(const appearance::Appearance& look);

/// Folds `line` to `width` columns (at least 8), breaking after spaces; the
/// continuation rows hang under the value of a label column, after a status
/// glyph or a list number, or under the leading spaces. A line that fits comes
/// back unchanged; folded rows have no line style and no alignment. A row is
/// wider than `width` only when a wide character follows carried cells that
/// leave it too little room.
std::vector<TextLine> wrap_cells(const TextLine& line, std::size_t width);

/// One row of a card: a label and the runs of its value.
struct CardRow {
    std::string label;
    std::vector<TextRun> value;
};

/// The width of `label` in a label column: its count of characters.
std::size_t label_chars(std::string_view label);

/// One card line: `label` padded to `widest` characters plus two spaces, in
/// the label style, then `value`.
TextLine card_line(std::string label, std::size_t widest, std::vector<TextRun> value);

/// Card lines: every label padded to the widest (in characters) plus two
/// spaces, in the label style, then the row's value runs.
std::vector<TextLine> card_lines(std::vector<CardRow> rows);

/// A "label: value" line: the label and ": " in `style`, then `runs`.
TextLine label_line(std::string_view label, const TextStyle& style, std::vector<TextRun> runs);

/// The text of `lines` folded to the options' width: rows joined by "\n", no
/// line feed after the last, trailing blanks of every row and trailing empty
/// rows dropped. With colour, each visible character whose style differs from
/// the one in force is preceded by its SGR sequence, and a row that set one
/// ends with ESC "[0m"; the fewest changes, since blanks never change it.
std::string print_canvas(std::span<const TextLine> lines, const appearance::CanvasOptions& options);

/// The text of `print_canvas` given to `write` row by row as each line is
/// folded, for pages too large to hold: only a run of empty rows waits, until
/// a row follows that is not empty (trailing empty rows are never written).
class CanvasWriter {
public:
    using Write = std::function<void(std::string_view)>;

    CanvasWriter(const appearance::CanvasOptions& options, Write write);

    /// Folds `line` and writes its rows.
    void line(const TextLine& line);

private:
    void row(std::string_view text);

    appearance::CanvasOptions options_;
    Write write_;
    bool written_ = false;
    std::size_t empty_rows_ = 0;
};

}  // namespace tessarin::ui::canvas

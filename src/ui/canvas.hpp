#pragma once

// The character canvas: styled lines folded to a width with hanging indents,
// the label column of cards, and the printer that turns the folded rows into
// text with SGR sequences.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

/// Takes lines run by run as they are made, so that a line of a million runs
/// is never held whole: `begin_line`, its runs, `end_line`.
class LineRuns {
public:
    virtual ~LineRuns() = default;
    /// A line starts; `style` is laid under each of its runs.
    virtual void begin_line(const TextStyle& style) = 0;
    virtual void run(std::string_view text, const TextStyle& style) = 0;
    virtual void end_line() = 0;

    /// A whole line: its start, every run, its end.
    void line(const TextLine& line);
};

/// Lines gathered whole, for callers that keep them.
class LineList final : public LineRuns {
public:
    void begin_line(const TextStyle& style) override;
    void run(std::string_view text, const TextStyle& style) override;
    void end_line() override {}

    std::vector<TextLine> lines;
};

/// Folds a line given run by run exactly as `wrap_cells` folds it whole and
/// hands each row to `row` as soon as it is complete. Only the row being
/// filled is held, and the head of the line while its hanging indent is still
/// open (a label column whose two spaces have not come yet).
class LineFolder {
public:
    using Row = std::function<void(TextLine&&)>;

    LineFolder(std::size_t width, Row row);

    /// A line starts; `style` is laid under each of its runs.
    void begin(const TextStyle& style);
    void run(std::string_view text, const TextStyle& style);
    /// Ends the line. False when it fit: its one row was given with the runs
    /// as they came (the line style laid under them).
    bool end();

private:
    /// One character of the head or of the row, its bytes in their text.
    struct Cell {
        std::uint32_t start = 0;
        char32_t ch = 0;
        std::uint32_t style = 0;
        std::uint8_t size = 0;
        std::uint8_t width = 0;
    };
    enum class Phase : std::uint8_t { fitting, waiting, folding };

    void head_char(std::string_view bytes, char32_t ch);
    std::optional<std::size_t> head_indent(bool complete) const;
    void settle(bool complete);
    void fold(std::string_view bytes, char32_t ch, const TextStyle& style);
    void break_row();
    TextLine row_line(std::size_t count) const;

    std::size_t width_;
    Row row_;
    TextStyle line_style_;
    TextStyle label_;
    TextStyle run_style_;
    Phase phase_ = Phase::fitting;

    // The head: the line as it came, until its hanging indent is known.
    std::string head_text_;
    std::vector<TextStyle> head_styles_;
    std::vector<Cell> head_cells_;
    std::vector<std::pair<std::size_t, std::uint32_t>> head_runs_;  // end of each run, its style
    std::size_t head_width_ = 0;
    std::size_t next_try_ = 0;

    // The row being filled once the indent is known.
    std::size_t indent_ = 0;
    std::string row_text_;
    std::vector<TextStyle> row_styles_;
    std::vector<Cell> row_cells_;
    std::size_t row_width_ = 0;
    std::size_t mark_ = 0;  // cells up to and including the row's last space
};

/// One row of a card: a label and the runs of its value.
struct CardRow {
    std::string label;
    std::vector<TextRun> value;
};

/// The width of `label` in a label column: its count of characters.
std::size_t label_chars(std::string_view label);

/// The label run of a card line: `label` padded to `widest` characters plus
/// two spaces, in the label style.
TextRun card_label(std::string label, std::size_t widest);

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
/// folded, for pages too large to hold: a line is folded run by run as its
/// runs come, and only a run of empty rows waits, until a row follows that is
/// not empty (trailing empty rows are never written).
class CanvasWriter final : public LineRuns {
public:
    using Write = std::function<void(std::string_view)>;

    CanvasWriter(const appearance::CanvasOptions& options, Write write);
    CanvasWriter(const CanvasWriter&) = delete;
    CanvasWriter& operator=(const CanvasWriter&) = delete;

    void begin_line(const TextStyle& style) override;
    void run(std::string_view text, const TextStyle& style) override;
    void end_line() override;

private:
    void row(std::string_view text);

    appearance::CanvasOptions options_;
    Write write_;
    LineFolder folder_;
    bool written_ = false;
    std::size_t empty_rows_ = 0;
};

}  // namespace tessarin::ui::canvas

#include "src/ui/canvas.hpp"

#include <algorithm>
#include <optional>

#include <utf8proc.h>

#include "platform/utf8_text.hpp"

namespace tessarin::ui::canvas {

namespace {

constexpr std::size_t kMinWidth = 8;
constexpr char32_t kInvalid = 0xFFFD;
const std::string_view kSpace = " ";

/// One character of a line being folded; `bytes` points into the line's runs
/// (or at `kSpace` for indent cells), `style` into the fold's style table.
struct Cell {
    std::string_view bytes;
    char32_t ch = 0;
    std::size_t style = 0;
};

/// Calls `f(bytes, ch)` for every character of `text`; a byte that is not
/// UTF-8 is a character of its own.
template <class F>
void each_char(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t ch = platform::decode_utf8_lossy(text, pos);
        f(text.substr(start, pos - start), ch);
    }
}

std::size_t width_of(const Cell& c) { return display_width(c.ch); }

bool is_space(const Cell& c) { return c.ch == U' '; }

bool is_status_glyph(char32_t c) { return c == U'○' || c == U'●' || c == U'◐' || c == U'✘'; }

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

/// The hanging indent of a line's continuation rows, in cells (before the cap).
std::size_t hanging_indent(const std::vector<Cell>& cells, const std::vector<TextStyle>& styles,
                           const TextStyle& label) {
    const std::size_t n = cells.size();
    std::size_t s = 0;
    while (s < n && is_space(cells[s])) ++s;
    if (s == n) return s;

    if (styles[cells[s].style] == label) {
        std::size_t end = s;
        while (end < n && styles[cells[end].style] == label) ++end;
        if (end - s >= 2) {
            for (std::size_t p = s; p + 1 < end; ++p) {
                if (is_space(cells[p]) && is_space(cells[p + 1])) {
                    std::size_t q = p;
                    while (q < end && is_space(cells[q])) ++q;
                    return q;  // s + (p - s) + (q - p)
                }
            }
        }
    }
    if (is_status_glyph(cells[s].ch) && s + 1 < n && is_space(cells[s + 1])) return s + 2;
    std::size_t k = s;
    while (k < n && is_digit(cells[k].ch)) ++k;
    if (k > s && k + 1 < n && cells[k].ch == U'.' && is_space(cells[k + 1])) return k + 2;
    return s;
}

/// A folded row as a line: equal neighbouring styles share one run.
TextLine row_to_line(const std::vector<Cell>& row, const std::vector<TextStyle>& styles) {
    TextLine line;
    for (const Cell& c : row) {
        const TextStyle& style = styles[c.style];
        if (line.runs.empty() || line.runs.back().style != style) line.runs.push_back({std::string(), style});
        line.runs.back().text += c.bytes;
    }
    return line;
}

/// How a grid cell holds a style: every colour present (reset when unset) and
/// the attributes in effect.
struct CellStyle {
    TermColor fg, bg, underline;
    Modifiers modifiers;

    static CellStyle of(const TextStyle& style) {
        const TermColor reset;
        return {style.fg.value_or(reset), style.bg.value_or(reset), style.underline_color.value_or(reset),
                style.add.without(style.sub)};
    }
    TextStyle text_style() const { return TextStyle{fg, bg, underline, modifiers, {}}; }
    bool operator==(const CellStyle&) const = default;
};

bool is_blank(std::string_view symbol) { return platform::trim_white_space(symbol).empty(); }

/// Calls `f(cluster)` for every grapheme cluster of `text`; a byte that is
/// not UTF-8 is a cluster of its own.
template <class F>
void each_cluster(std::string_view text, F&& f) {
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = 0;
    bool has_previous = false;  // not after an invalid byte
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const auto ch = platform::decode_utf8(text, pos);
        if (!ch) ++pos;
        const auto cp = static_cast<utf8proc_int32_t>(ch.value_or(kInvalid));
        if (at > 0 && (!ch || !has_previous || utf8proc_grapheme_break_stateful(previous, cp, &state))) {
            f(text.substr(start, at - start));
            start = at;
        }
        if (ch) {
            previous = cp;
            has_previous = true;
        } else {
            has_previous = false;
            state = 0;
        }
    }
    if (start < text.size()) f(text.substr(start));
}

/// One folded row as printed text.
std::string print_row(const TextLine& row, bool colour) {
    std::string out;
    std::string pending;
    std::optional<CellStyle> current;
    for (const TextRun& run : row.runs) {
        const CellStyle style = CellStyle::of(row.style.patch(run.style));
        each_cluster(run.text, [&](std::string_view symbol) {
            const bool blank = is_blank(symbol);
            if (colour && !blank && current != style) {
                pending += appearance::sgr(style.text_style());
                current = style;
            }
            pending += symbol;
            if (!blank) {
                out += pending;
                pending.clear();
            }
        });
    }
    if (current) out += "\x1b[0m";
    return out;
}

}  // namespace

TextStyle label_style() { return label_style(appearance::appearance()); }

TextStyle label_style(const appearance::Appearance& look) {
    TextStyle style;
    if (look.color_mode == appearance::ColorMode::palette) return style.with_fg(look.palette[appearance::Role::muted]);
    return style.adding(Modifier::dim);
}

std::vector<TextLine> wrap_cells(const TextLine& line, std::size_t width) {
    const std::size_t w = std::max(width, kMinWidth);

    // Style 0 is the empty style of indent cells; run k has style k + 1.
    std::vector<TextStyle> styles{TextStyle{}};
    std::vector<Cell> cells;
    std::size_t total = 0;
    for (const TextRun& run : line.runs) {
        styles.push_back(line.style.patch(run.style));
        each_char(run.text, [&](std::string_view bytes, char32_t ch) {
            cells.push_back({bytes, ch, styles.size() - 1});
            total += width_of(cells.back());
        });
    }
    if (cells.empty() || total <= w) return {line};

    const std::size_t z = std::min(hanging_indent(cells, styles, label_style()), w / 2);

    std::vector<TextLine> out;
    std::vector<Cell> row;
    std::size_t row_width = 0;
    std::size_t mark = 0;  // cells up to and including the row's last space
    for (const Cell& c : cells) {
        const std::size_t v = width_of(c);
        if (!row.empty() && row_width + v > w) {
            const std::size_t cut = mark > z ? mark : row.size();
            std::vector<Cell> kept(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(cut));
            while (kept.size() > z && is_space(kept.back())) kept.pop_back();
            out.push_back(row_to_line(kept, styles));

            auto carried = std::find_if_not(row.begin() + static_cast<std::ptrdiff_t>(cut), row.end(), is_space);
            std::vector<Cell> next(z, Cell{kSpace, U' ', 0});
            next.insert(next.end(), carried, row.end());
            row = std::move(next);
            row_width = 0;
            for (const Cell& r : row) row_width += width_of(r);
            mark = 0;
        }
        row.push_back(c);
        row_width += v;
        if (is_space(c)) mark = row.size();
    }
    out.push_back(row_to_line(row, styles));
    return out;
}

std::size_t label_chars(std::string_view label) {
    std::size_t n = 0;
    each_char(label, [&](std::string_view, char32_t) { ++n; });
    return n;
}

TextLine card_line(std::string label, std::size_t widest, std::vector<TextRun> value) {
    TextLine line;
    line.runs.reserve(value.size() + 1);
    label.append(widest - label_chars(label) + 2, ' ');
    line.runs.push_back({std::move(label), label_style()});
    std::move(value.begin(), value.end(), std::back_inserter(line.runs));
    return line;
}

std::vector<TextLine> card_lines(std::vector<CardRow> rows) {
    std::size_t widest = 0;
    for (const CardRow& row : rows) widest = std::max(widest, label_chars(row.label));
    std::vector<TextLine> out;
    out.reserve(rows.size());
    for (CardRow& row : rows) out.push_back(card_line(std::move(row.label), widest, std::move(row.value)));
    return out;
}

TextLine label_line(std::string_view label, const TextStyle& style, std::vector<TextRun> runs) {
    TextLine line;
    line.runs.reserve(runs.size() + 1);
    line.runs.push_back({std::string(label) + ": ", style});
    std::move(runs.begin(), runs.end(), std::back_inserter(line.runs));
    return line;
}

std::string print_canvas(std::span<const TextLine> lines, const appearance::CanvasOptions& options) {
    std::string out;
    CanvasWriter writer(options, [&out](std::string_view text) { out += text; });
    for (const TextLine& line : lines) writer.line(line);
    return out;
}

CanvasWriter::CanvasWriter(const appearance::CanvasOptions& options, Write write)
    : options_(options), write_(std::move(write)) {}

void CanvasWriter::line(const TextLine& line) {
    // Every row is printed whole: the page has no row limit and a row wider
    // than the width (a wide character after carried cells) is not clipped.
    for (const TextLine& folded : wrap_cells(line, options_.width)) row(print_row(folded, options_.colour));
}

void CanvasWriter::row(std::string_view text) {
    if (text.empty()) {
        ++empty_rows_;
        return;
    }
    // Rows are joined by line feeds: one before every row but the first.
    const std::size_t feeds = empty_rows_ + (written_ ? 1 : 0);
    empty_rows_ = 0;
    written_ = true;
    if (feeds > 0) write_(std::string(feeds, '\n'));
    write_(text);
}

}  // namespace tessarin::ui::canvas

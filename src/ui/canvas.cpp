#include "src/ui/canvas.hpp"

#include <algorithm>
#include <optional>

#include <utf8proc.h>

#include "platform/byte_blocks.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::ui::canvas {

namespace {

constexpr std::size_t kMinWidth = 8;
constexpr char32_t kInvalid = 0xFFFD;

/// Calls `f(bytes, ch)` for every character of `text`; a byte that is not
/// UTF-8 is a character of its own.
template <class F>
void each_char(std::string_view text, F&& f) {
    namespace blocks = platform::byte_blocks;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // ASCII, most of an answer, is a character a byte: its runs are found a
        // block at a time and taken without decoding.
        const std::size_t ascii_end = blocks::pass(text, pos, [](const blocks::Block& b) { return b.values < 0; });
        for (; pos < ascii_end; ++pos) f(text.substr(pos, 1), static_cast<char32_t>(text[pos]));
        if (pos == text.size()) break;
        const std::size_t start = pos;
        const char32_t ch = platform::decode_utf8_lossy(text, pos);
        f(text.substr(start, pos - start), ch);
    }
}

/// `display_width(ch)`, told without the call for printable ASCII.
std::uint8_t cell_width(char32_t ch) {
    return static_cast<std::uint8_t>(ch >= 0x20 && ch < 0x7F ? 1 : display_width(ch));
}

bool is_status_glyph(char32_t c) { return c == U'○' || c == U'●' || c == U'◐' || c == U'✘'; }

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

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

bool is_blank(std::string_view symbol) {
    if (symbol.size() == 1) {
        const char c = symbol.front();
        return c == ' ' || (c >= '\t' && c <= '\r');
    }
    return platform::trim_white_space(symbol).empty();
}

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
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80 && has_previous && previous < 0x80) {
            // Two ASCII characters are two clusters, but CR LF. The break
            // state after an ASCII character is that character's class alone,
            // which a fresh state takes from it again.
            ++pos;
            if (previous != '\r' || byte != '\n') {
                f(text.substr(start, at - start));
                start = at;
            }
            previous = byte;
            state = 0;
            continue;
        }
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
                pending += term::style_sequence(style.text_style());
                current = style;
            }
            pending += symbol;
            if (!blank) {
                out += pending;
                pending.clear();
            }
        });
    }
    if (current) out += term::kStyleReset;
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
    std::vector<TextLine> rows;
    LineFolder folder(width, [&rows](TextLine&& row) { rows.push_back(std::move(row)); });
    folder.begin(line.style);
    for (const TextRun& run : line.runs) folder.run(run.text, run.style);
    if (!folder.end()) return {line};
    return rows;
}

void LineRuns::line(const TextLine& line) {
    begin_line(line.style);
    for (const TextRun& run : line.runs) this->run(run.text, run.style);
    end_line();
}

void LineList::begin_line(const TextStyle& style) { lines.push_back(TextLine{{}, style, {}}); }

void LineList::run(std::string_view text, const TextStyle& style) {
    lines.back().runs.push_back({std::string(text), style});
}

LineFolder::LineFolder(std::size_t width, Row row) : width_(std::max(width, kMinWidth)), row_(std::move(row)) {}

void LineFolder::begin(const TextStyle& style) {
    line_style_ = style;
    label_ = label_style();
    phase_ = Phase::fitting;
    head_text_.clear();
    head_styles_.clear();
    head_cells_.clear();
    head_runs_.clear();
    head_width_ = 0;
    row_text_.clear();
    row_styles_.clear();
    row_cells_.clear();
    row_width_ = 0;
    mark_ = 0;
}

void LineFolder::run(std::string_view text, const TextStyle& style) {
    if (text.empty()) return;
    run_style_ = line_style_.patch(style);
    if (phase_ != Phase::folding) {
        if (head_styles_.empty() || head_styles_.back() != run_style_) head_styles_.push_back(run_style_);
        head_runs_.emplace_back(head_text_.size(), static_cast<std::uint32_t>(head_styles_.size() - 1));
    }
    each_char(text, [this](std::string_view bytes, char32_t ch) {
        if (phase_ == Phase::folding) {
            fold(bytes, ch, run_style_);
        } else {
            head_char(bytes, ch);
        }
    });
}

bool LineFolder::end() {
    if (phase_ == Phase::waiting) settle(true);
    if (phase_ == Phase::fitting) {
        TextLine line;
        line.runs.reserve(head_runs_.size());
        std::size_t start = 0;
        for (const auto& [end, style] : head_runs_) {
            line.runs.push_back({head_text_.substr(start, end - start), head_styles_[style]});
            start = end;
        }
        row_(std::move(line));
        return false;
    }
    row_(row_line(row_cells_.size()));
    return true;
}

void LineFolder::head_char(std::string_view bytes, char32_t ch) {
    const auto width = cell_width(ch);
    head_cells_.push_back({static_cast<std::uint32_t>(head_text_.size()), ch,
                           static_cast<std::uint32_t>(head_styles_.size() - 1), static_cast<std::uint8_t>(bytes.size()),
                           width});
    head_text_ += bytes;
    head_runs_.back().first = head_text_.size();
    head_width_ += width;
    // The first row is full: the line folds, under an indent its head may
    // already tell.
    if (phase_ == Phase::fitting && head_width_ > width_) {
        phase_ = Phase::waiting;
        next_try_ = 0;
    }
    if (phase_ == Phase::waiting && head_cells_.size() >= next_try_) settle(false);
}

std::optional<std::size_t> LineFolder::head_indent(bool complete) const {
    // The hanging indent of the whole line, capped at half the width, or none
    // while the part of the line not yet seen could change it.
    const std::size_t cap = width_ / 2;
    const std::size_t n = head_cells_.size();
    const auto space = [this](std::size_t i) { return head_cells_[i].ch == U' '; };
    const auto label = [this](std::size_t i) { return head_styles_[head_cells_[i].style] == label_; };
    const auto capped = [cap](std::size_t indent) { return std::min(indent, cap); };

    std::size_t s = 0;
    while (s < n && space(s)) ++s;
    if (s >= cap) return cap;  // no indent is shorter than the leading spaces
    if (s == n) return complete ? std::optional(s) : std::nullopt;

    // A label column: a label run of at least two cells holding two spaces;
    // the indent ends after the spaces.
    if (label(s)) {
        std::size_t end = s;
        while (end < n && label(end)) ++end;
        const bool open = end == n && !complete;
        for (std::size_t p = s; p + 1 < end; ++p) {
            if (space(p) && space(p + 1)) {
                std::size_t q = p;
                while (q < end && space(q)) ++q;
                if (q == n && !complete) return q >= cap ? std::optional(cap) : std::nullopt;
                return capped(q);
            }
        }
        if (open) return std::nullopt;
    }
    // A status glyph and a space, or a list number ("12. ").
    if (is_status_glyph(head_cells_[s].ch)) {
        if (s + 1 >= n && !complete) return std::nullopt;
        if (s + 1 < n && space(s + 1)) return capped(s + 2);
    }
    std::size_t k = s;
    while (k < n && is_digit(head_cells_[k].ch)) ++k;
    if (k > s) {
        if (k + 1 >= n && !complete) return std::nullopt;
        if (k + 1 < n && head_cells_[k].ch == U'.' && space(k + 1)) return capped(k + 2);
    }
    return s;
}

void LineFolder::settle(bool complete) {
    const auto indent = head_indent(complete);
    if (!indent) {
        // Tried again when the head has doubled: linear however long it waits.
        next_try_ = 2 * head_cells_.size();
        return;
    }
    indent_ = *indent;
    phase_ = Phase::folding;
    for (const Cell& c : head_cells_) {
        fold(std::string_view(head_text_).substr(c.start, c.size), c.ch, head_styles_[c.style]);
    }
    // A long head is given back.
    std::string().swap(head_text_);
    std::vector<Cell>().swap(head_cells_);
    head_styles_.clear();
    head_runs_.clear();
}

void LineFolder::fold(std::string_view bytes, char32_t ch, const TextStyle& style) {
    const auto width = cell_width(ch);
    if (!row_cells_.empty() && row_width_ + width > width_) break_row();
    if (row_styles_.empty() || row_styles_.back() != style) row_styles_.push_back(style);
    row_cells_.push_back({static_cast<std::uint32_t>(row_text_.size()), ch,
                          static_cast<std::uint32_t>(row_styles_.size() - 1), static_cast<std::uint8_t>(bytes.size()),
                          width});
    row_text_ += bytes;
    row_width_ += width;
    if (ch == U' ') mark_ = row_cells_.size();
}

void LineFolder::break_row() {
    // Cut after the row's last space past the indent, else where it is full;
    // the row's trailing spaces go, and so do the carried cells' leading ones.
    const std::size_t n = row_cells_.size();
    const std::size_t cut = mark_ > indent_ ? mark_ : n;
    std::size_t kept = cut;
    while (kept > indent_ && row_cells_[kept - 1].ch == U' ') --kept;
    row_(row_line(kept));

    std::size_t first = cut;
    while (first < n && row_cells_[first].ch == U' ') ++first;
    std::string text(indent_, ' ');
    std::vector<TextStyle> styles;
    std::vector<Cell> cells;
    cells.reserve(indent_ + (n - first));
    if (indent_ > 0) styles.emplace_back();
    for (std::size_t i = 0; i < indent_; ++i) cells.push_back({static_cast<std::uint32_t>(i), U' ', 0, 1, 1});
    std::size_t width = indent_;
    for (std::size_t i = first; i < n; ++i) {
        const Cell& c = row_cells_[i];
        const TextStyle& style = row_styles_[c.style];
        if (styles.empty() || styles.back() != style) styles.push_back(style);
        cells.push_back({static_cast<std::uint32_t>(text.size()), c.ch, static_cast<std::uint32_t>(styles.size() - 1),
                         c.size, c.width});
        text.append(row_text_, c.start, c.size);
        width += c.width;
    }
    row_text_ = std::move(text);
    row_styles_ = std::move(styles);
    row_cells_ = std::move(cells);
    row_width_ = width;
    mark_ = 0;
}

TextLine LineFolder::row_line(std::size_t count) const {
    // Equal neighbouring styles share one run.
    TextLine line;
    std::optional<std::uint32_t> last;
    for (std::size_t i = 0; i < count; ++i) {
        const Cell& c = row_cells_[i];
        if (last != c.style && (line.runs.empty() || line.runs.back().style != row_styles_[c.style])) {
            line.runs.push_back({std::string(), row_styles_[c.style]});
        }
        last = c.style;
        line.runs.back().text.append(row_text_, c.start, c.size);
    }
    return line;
}

std::size_t label_chars(std::string_view label) {
    std::size_t n = 0;
    each_char(label, [&](std::string_view, char32_t) { ++n; });
    return n;
}

TextRun card_label(std::string label, std::size_t widest) {
    label.append(widest - label_chars(label) + 2, ' ');
    return {std::move(label), label_style()};
}

TextLine card_line(std::string label, std::size_t widest, std::vector<TextRun> value) {
    TextLine line;
    line.runs.reserve(value.size() + 1);
    line.runs.push_back(card_label(std::move(label), widest));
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
    : options_(options), write_(std::move(write)), folder_(options.width, [this](TextLine&& folded) {
          // Every row is printed whole: the page has no row limit and a row
          // wider than the width (a wide character after carried cells) is
          // not clipped.
          row(print_row(folded, options_.colour));
      }) {}

void CanvasWriter::begin_line(const TextStyle& style) { folder_.begin(style); }

void CanvasWriter::run(std::string_view text, const TextStyle& style) { folder_.run(text, style); }

void CanvasWriter::end_line() { folder_.end(); }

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

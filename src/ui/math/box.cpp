#include "src/ui/math/box.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "platform/utf8_text.hpp"
#include "src/ui/canvas.hpp"

namespace tessarin::ui::math {

namespace {

/// Appends `span`; a span without class or break joins a classless span
/// before it, which prints the same and keeps rows short when boxes nest.
void push_span(StyledLine& row, StyledSpan&& span) {
    if (!span.break_before && span.token_class == kNoClass && !row.empty() && row.back().token_class == kNoClass) {
        row.back().text += span.text;
        return;
    }
    row.push_back(std::move(span));
}

/// Appends a filler span of `columns` spaces.
void push_fill(StyledLine& row, std::size_t columns) {
    push_span(row, StyledSpan{std::string(columns, ' '), false, kNoClass});
}

/// Rows under the baseline; a box without rows has none.
std::size_t depth(const MathBox& b) {
    return b.lines.empty() ? 0 : b.lines.size() - 1 - std::min(b.baseline, b.lines.size() - 1);
}

/// Puts `span` before the row, as `push_span` would have appended the row to it.
void push_span_front(StyledLine& row, StyledSpan&& span) {
    if (!row.empty() && !row.front().break_before && row.front().token_class == kNoClass &&
        span.token_class == kNoClass) {
        row.front().text.insert(0, span.text);
        row.front().break_before = span.break_before;
        return;
    }
    row.push_front(std::move(span));
}

/// `from` appended to `to`, the first span of `from` joined as `push_span`
/// joins. The shorter row goes into the longer one, so a row nested many
/// levels deep is not moved at every level.
void append_row(StyledLine& to, StyledLine&& from) {
    if (to.empty()) {
        to = std::move(from);
        return;
    }
    if (to.size() < from.size()) {
        // What `to` holds goes in front of `from`, its last span first.
        StyledSpan last = std::move(to.back());
        to.pop_back();
        push_span_front(from, std::move(last));
        for (auto it = to.end(); it != to.begin();) from.push_front(std::move(*--it));
        to = std::move(from);
        return;
    }
    auto it = from.begin();
    if (it != from.end()) push_span(to, std::move(*it++));
    to.insert(to.end(), std::make_move_iterator(it), std::make_move_iterator(from.end()));
}

void append_rows(std::vector<StyledLine>& to, std::vector<StyledLine>&& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

/// The display width of a stretch of non-ASCII text. Fraction bars and tall
/// brackets repeat one character, whose width is then looked up once.
std::size_t non_ascii_width(std::string_view run) noexcept {
    std::size_t pos = 0;
    if (platform::decode_utf8(run, pos) && run.size() % pos == 0) {
        const std::string_view first = run.substr(0, pos);
        bool repeated = true;
        for (std::size_t at = pos; at < run.size() && repeated; at += pos) repeated = run.substr(at, pos) == first;
        if (repeated) return run.size() / pos * canvas::display_width(first);
    }
    return canvas::display_width(run);
}

/// `canvas::display_width`, with printable ASCII counted directly.
std::size_t text_width(std::string_view text) noexcept {
    std::size_t width = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            width += c >= 0x20 && c != 0x7F;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && static_cast<unsigned char>(text[j]) >= 0x80) ++j;
        width += non_ascii_width(text.substr(i, j - i));
        i = j;
    }
    return width;
}

/// A column of `height` one-span rows: `top`, `middle`s, `bottom`.
MathBox column(std::size_t height, std::size_t baseline, std::string_view top, std::string_view middle,
               std::string_view bottom) {
    std::vector<StyledLine> rows;
    rows.reserve(height);
    for (std::size_t r = 0; r < height; ++r) {
        const std::string_view piece = r == 0 ? top : r + 1 == height ? bottom : middle;
        rows.push_back({make_span(std::string(piece), assist::TokenClass::Punctuation)});
    }
    return rows_box(std::move(rows), baseline);
}

/// `row`, `width` columns wide, centred in `room` columns: the spare column of
/// an odd difference on the right; unchanged when it fills the room.
void centre_row(StyledLine& row, std::size_t width, std::size_t room) {
    if (width >= room) return;
    const std::size_t extra = room - width;
    const std::size_t left = extra / 2;
    if (left > 0) push_span_front(row, StyledSpan{std::string(left, ' '), false, kNoClass});
    push_fill(row, extra - left);
}

/// Appends the rows of `box` centred in `room` columns.
void append_centred(std::vector<StyledLine>& to, MathBox&& box, std::size_t room) {
    for (auto& row : box.lines) centre_row(row, box.width, room);
    append_rows(to, std::move(box.lines));
}

}  // namespace

void StyledLine::push_front(StyledSpan span) {
    if (head_ == 0) {
        // Room before the row as large as the row: amortized constant time.
        const std::size_t room = std::max<std::size_t>(size(), 4);
        std::vector<StyledSpan> grown;
        grown.reserve(room + size());
        grown.resize(room);
        std::move(spans_.begin(), spans_.end(), std::back_inserter(grown));
        spans_ = std::move(grown);
        head_ = room;
    }
    spans_[--head_] = std::move(span);
}

SpanClass StyledSpan::span_class() const noexcept {
    if (token_class == kNoClass) return std::nullopt;
    return static_cast<assist::TokenClass>(token_class);
}

StyledSpan make_span(std::string text, SpanClass cls) {
    return StyledSpan{std::move(text), false, cls ? static_cast<std::uint8_t>(*cls) : kNoClass};
}

std::size_t span_width(const StyledSpan& span) noexcept { return text_width(span.text); }

std::size_t row_width(const StyledLine& row) noexcept {
    std::size_t w = 0;
    for (const auto& span : row) w += text_width(span.text);
    return w;
}

MathBox text_box(std::string text, SpanClass cls) {
    MathBox out;
    out.width = text_width(text);
    out.lines.push_back({make_span(std::move(text), cls)});
    return out;
}

MathBox rows_box(std::vector<StyledLine> rows, std::size_t baseline) {
    std::vector<std::size_t> widths;
    widths.reserve(rows.size());
    for (const auto& row : rows) widths.push_back(row_width(row));
    MathBox out;
    out.baseline = baseline;
    for (std::size_t d : widths) out.width = std::max(out.width, d);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (widths[r] < out.width) push_fill(rows[r], out.width - widths[r]);
    }
    out.lines = std::move(rows);
    return out;
}

MathBox hcat(std::vector<MathBox> boxes) {
    std::size_t above = 0;
    std::size_t below = 0;
    for (const auto& b : boxes) {
        if (b.lines.empty()) continue;
        above = std::max(above, b.baseline);
        below = std::max(below, depth(b));
    }
    MathBox out;
    out.lines.resize(above + below + 1);
    out.baseline = above;
    for (auto& b : boxes) {
        if (b.lines.empty()) continue;
        out.width += b.width;
        const std::size_t offset = above - std::min(b.baseline, b.lines.size() - 1);
        for (std::size_t r = 0; r < out.lines.size(); ++r) {
            if (r >= offset && r - offset < b.lines.size()) {
                append_row(out.lines[r], std::move(b.lines[r - offset]));
            } else if (b.width > 0) {
                push_fill(out.lines[r], b.width);
            }
        }
    }
    return out;
}

MathBox join_boxes(std::vector<MathBox> boxes, std::string_view separator) {
    if (boxes.size() == 1) return hcat(std::move(boxes));
    std::vector<MathBox> parts;
    parts.reserve(boxes.size() * 2);
    for (auto& b : boxes) {
        if (!parts.empty()) parts.push_back(text_box(std::string(separator), assist::TokenClass::Punctuation));
        parts.push_back(std::move(b));
    }
    return hcat(std::move(parts));
}

MathBox vstack_centered(MathBox body, std::optional<MathBox> upper, std::optional<MathBox> lower) {
    const std::size_t w = std::max({body.width, upper ? upper->width : 0, lower ? lower->width : 0});
    MathBox out;
    out.width = w;
    out.baseline = body.baseline + (upper ? upper->lines.size() : 0);
    if (upper) append_centred(out.lines, std::move(*upper), w);
    append_centred(out.lines, std::move(body), w);
    if (lower) append_centred(out.lines, std::move(*lower), w);
    return out;
}

MathBox fraction(MathBox numerator, MathBox denominator) {
    const std::size_t w = std::max(numerator.width, denominator.width) + 2;
    MathBox out;
    out.width = w;
    out.baseline = numerator.lines.size();
    append_centred(out.lines, std::move(numerator), w);
    std::string bar;
    bar.reserve(w * 3);
    for (std::size_t i = 0; i < w; ++i) bar += "─";
    out.lines.push_back({make_span(std::move(bar), assist::TokenClass::Punctuation)});
    append_centred(out.lines, std::move(denominator), w);
    return out;
}

MathBox enclose(MathBox inner, const Delimiters& delimiters) {
    std::vector<MathBox> parts;
    parts.reserve(3);
    if (inner.lines.size() == 1) {
        parts.push_back(text_box(std::string(delimiters.left), assist::TokenClass::Punctuation));
        parts.push_back(std::move(inner));
        parts.push_back(text_box(std::string(delimiters.right), assist::TokenClass::Punctuation));
        return hcat(std::move(parts));
    }
    const std::size_t h = inner.lines.size();
    const std::size_t baseline = inner.baseline;
    parts.push_back(column(h, baseline, delimiters.left_top, delimiters.left_middle, delimiters.left_bottom));
    parts.push_back(std::move(inner));
    parts.push_back(column(h, baseline, delimiters.right_top, delimiters.right_middle, delimiters.right_bottom));
    return hcat(std::move(parts));
}

MathBox parens(MathBox inner) { return enclose(std::move(inner), PARENTHESES); }

std::string superscript_number(std::uint64_t n) {
    static constexpr std::string_view kDigits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
    const std::string decimal = std::to_string(n);
    std::string out;
    for (char c : decimal) out += kDigits[c - '0'];
    return out;
}

}  // namespace tessarin::ui::math

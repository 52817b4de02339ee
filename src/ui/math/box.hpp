#pragma once

// Rectangles of styled text that mathematics is set in, and the operations
// that combine them: side by side on a common baseline, stacked and centred,
// as a fraction over a bar, between tall delimiters. Every operation fills its
// rows with spaces to the width of the box it returns, and consumes the boxes
// it is given. A box carries that width, so combining boxes costs what the
// combination adds, not a new measure of the text of every level inside.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assist/highlight.hpp"

namespace tessarin::ui::math {

/// The highlighting class of a span, or none (spaces, fill, raw names).
using SpanClass = std::optional<assist::TokenClass>;

/// The stored byte of a span without class.
inline constexpr std::uint8_t kNoClass = 255;

/// One run of text of a laid-out expression.
struct StyledSpan {
    std::string text;
    /// A folded one-row result may start a new line before this span.
    bool break_before = false;
    /// A `TokenClass` number, or `kNoClass`.
    std::uint8_t token_class = kNoClass;

    SpanClass span_class() const noexcept;
    bool operator==(const StyledSpan&) const = default;
};

/// A span of `text` in `cls`, with no break before it.
StyledSpan make_span(std::string text, SpanClass cls);

/// A row of spans, left to right: a vector that also grows at its front in
/// amortized constant time. Every level of nesting puts a few spans before
/// and after the rows of the boxes inside it; the inner rows, which hold most
/// of the spans, take them in place instead of being moved into new rows.
class StyledLine {
public:
    using value_type = StyledSpan;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = StyledSpan&;
    using const_reference = const StyledSpan&;
    using iterator = StyledSpan*;
    using const_iterator = const StyledSpan*;

    StyledLine() = default;
    StyledLine(std::initializer_list<StyledSpan> spans) : spans_(spans) {}

    iterator begin() noexcept { return spans_.data() + head_; }
    iterator end() noexcept { return spans_.data() + spans_.size(); }
    const_iterator begin() const noexcept { return spans_.data() + head_; }
    const_iterator end() const noexcept { return spans_.data() + spans_.size(); }
    StyledSpan* data() noexcept { return begin(); }
    const StyledSpan* data() const noexcept { return begin(); }
    std::size_t size() const noexcept { return spans_.size() - head_; }
    bool empty() const noexcept { return size() == 0; }
    StyledSpan& operator[](std::size_t i) noexcept { return begin()[i]; }
    const StyledSpan& operator[](std::size_t i) const noexcept { return begin()[i]; }
    StyledSpan& front() noexcept { return *begin(); }
    const StyledSpan& front() const noexcept { return *begin(); }
    StyledSpan& back() noexcept { return spans_.back(); }
    const StyledSpan& back() const noexcept { return spans_.back(); }

    void reserve(std::size_t n) { spans_.reserve(head_ + n); }
    void clear() noexcept {
        spans_.clear();
        head_ = 0;
    }
    void push_back(StyledSpan span) { spans_.push_back(std::move(span)); }
    void pop_back() { spans_.pop_back(); }
    void push_front(StyledSpan span);
    template <class It>
    void insert(const_iterator at, It first, It last) {
        spans_.insert(spans_.begin() + (at - spans_.data()), first, last);
    }

    bool operator==(const StyledLine& other) const { return std::equal(begin(), end(), other.begin(), other.end()); }

private:
    std::vector<StyledSpan> spans_;  // the row is [head_, end); before it, room
    std::size_t head_ = 0;
};

/// A laid-out expression: rows from top to bottom, and the row that lines up
/// with the text beside it (a fraction's bar, an operator sign).
struct MathBox {
    std::vector<StyledLine> lines;
    std::size_t baseline = 0;
    /// The display width of every row (0 without rows). The operations here
    /// keep it; a box whose rows are assembled by hand comes from `rows_box`.
    std::size_t width = 0;

    bool operator==(const MathBox&) const = default;
};

/// The display width of a span's text in terminal columns.
std::size_t span_width(const StyledSpan& span) noexcept;

/// The display width of a row: its spans' texts in terminal columns.
std::size_t row_width(const StyledLine& row) noexcept;

/// One row holding one span of `text` in `cls`, baseline 0 (width 0 for "").
MathBox text_box(std::string text, SpanClass cls);
/// A box of the given rows, each filled out on the right to the widest.
MathBox rows_box(std::vector<StyledLine> rows, std::size_t baseline);

/// `text_box` of a view.
inline MathBox text(std::string_view s, SpanClass cls) { return text_box(std::string(s), cls); }

/// The boxes side by side with their baselines on one row; each box keeps its
/// columns in every row. No boxes give one empty row.
MathBox hcat(std::vector<MathBox> boxes);

/// The boxes side by side with `separator` (", " or "; ", Punctuation)
/// between neighbours. No boxes give one empty row.
MathBox join_boxes(std::vector<MathBox> boxes, std::string_view separator);

/// `upper` over `body` over `lower`, every row centred in the widest (the
/// spare column of an odd difference goes to the right); the baseline stays
/// on the body's baseline.
MathBox vstack_centered(MathBox body, std::optional<MathBox> upper, std::optional<MathBox> lower);

/// The numerator over a bar two columns wider than the wider part, over the
/// denominator, each centred; the baseline is the bar.
MathBox fraction(MathBox numerator, MathBox denominator);

/// The pieces of a pair of delimiters: tall columns and the one-row forms.
struct Delimiters {
    std::string_view left_top, left_middle, left_bottom;
    std::string_view right_top, right_middle, right_bottom;
    std::string_view left, right;
};

inline constexpr Delimiters PARENTHESES{"⎛", "⎜", "⎝", "⎞", "⎟", "⎠", "(", ")"};
inline constexpr Delimiters BRACKETS{"⎡", "⎢", "⎣", "⎤", "⎥", "⎦", "[", "]"};

/// The box between the delimiters (Punctuation): the one-row forms around a
/// box of one row, else columns as high as the box (a top and a bottom piece,
/// middle pieces between), on the box's baseline.
MathBox enclose(MathBox inner, const Delimiters& delimiters);

/// `enclose` in round brackets.
MathBox parens(MathBox inner);

/// The decimal digits of `n` as superscript digits.
std::string superscript_number(std::uint64_t n);

}  // namespace tessarin::ui::math

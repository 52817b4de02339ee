/*
 * Turns plain answer text into styled runs and lines for the terminal. `compact_lines` and
 * `style_lines` split the text and style each line by its shape: the first goes through
 * `compact_line_runs` and, for lines without a special label, `step_line_runs`; the second uses
 * `style_line`. Both end in `result_line_runs`, which finds the expressions between backticks and
 * has them typeset or highlighted. The functions that take a sink do the work, and their
 * counterparts returning a vector or line gather what the sink receives. Styles come from the
 * current appearance at the time of the call, and the last functions fit text to a number of
 * columns.
 */
#include "src/ui/lines.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "platform/utf8_text.hpp"
#include "protocol/response.hpp"
#include "src/ui/alphabetic.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/highlight.hpp"
#include "src/ui/math/styled.hpp"
#include "src/ui/math/typeset.hpp"
#include "term/width.hpp"

namespace tessarin::ui::lines {

namespace {

using appearance::ColorMode;
using appearance::Role;

// A byte offset that the ": " must stay below, so a step label has at most 14 bytes; a later colon
// is left as part of the text.
constexpr std::size_t kMaxStepLabelStart = 15;
// Counted in characters, not bytes, and inclusive: a label of exactly 30 still passes.
constexpr std::size_t kMaxLabelChars = 30;

/// A bold style in a palette role, the named colour without a palette.
TextStyle emphasis(Role role, TermColor::Kind ansi) {
    // Bold is set before the colour is chosen, so the emphasis survives when there is no colour.
    // Errors and warnings then look the same and differ only in their words.
    const auto& look = appearance::appearance();
    TextStyle style = TextStyle{}.adding(Modifier::bold);
    switch (look.color_mode) {
        case ColorMode::palette:
            return style.with_fg(look.palette[role]);
        case ColorMode::ansi:
            return style.with_fg(TermColor::named(ansi));
        case ColorMode::none:
            break;
    }
    return style;
}

TextStyle error_style() { return emphasis(Role::error, TermColor::Kind::red); }
TextStyle warning_style() { return emphasis(Role::warning, TermColor::Kind::yellow); }

// Unlike `emphasis`, this uses bold only as the substitute for a missing colour.
TextStyle step_number_style() {
    const auto& look = appearance::appearance();
    switch (look.color_mode) {
        case ColorMode::palette:
            return TextStyle{}.with_fg(look.palette[Role::accent]);
        case ColorMode::ansi:
            return TextStyle{}.with_fg(TermColor::named(TermColor::Kind::yellow));
        case ColorMode::none:
            break;
    }
    return TextStyle{}.adding(Modifier::bold);
}

TextRun plain(std::string_view text) { return TextRun{std::string(text), {}}; }

void append(std::vector<TextRun>& out, std::vector<TextRun> more) {
    std::move(more.begin(), more.end(), std::back_inserter(out));
}

void send(const RunSink& sink, std::vector<TextRun> runs) {
    for (TextRun& run : runs) sink(std::move(run));
}

/// A sink that gathers the runs into `runs`.
RunSink gather(std::vector<TextRun>& runs) {
    // The sink refers to `runs` and does not own it, so it may be called only while that vector
    // exists.
    return [&runs](TextRun&& run) { runs.push_back(std::move(run)); };
}

/// An expression typeset on one line, without a width limit: the runs of its
/// first row; none with the math flag off or when it cannot be typeset.
std::optional<std::vector<TextRun>> typeset_one_line(std::string_view expression, bool enabled) {
    if (!enabled) return std::nullopt;
    auto rows = math::typeset(expression, math::kNoWidthLimit, false);
    if (!rows || rows->empty()) return std::nullopt;
    auto runs = math::styled_spans(rows->front(), false);
    // An empty result counts as a failure, so that the caller falls back to the source text and
    // does not show a gap.
    if (runs.empty()) return std::nullopt;
    return runs;
}

/// The leading Unicode white space of `text` and the rest.
std::pair<std::string_view, std::string_view> split_indent(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Decoding goes through a trial position, and `pos` follows only once the character is
        // known to be white space. The indentation therefore ends just before the first other
        // character or malformed byte; a blank line is all indentation with an empty rest.
        std::size_t next = pos;
        const auto c = platform::decode_utf8(text, next);
        if (!c || !platform::is_white_space(*c)) break;
        pos = next;
    }
    return {text.substr(0, pos), text.substr(pos)};
}

/// True when every character of `text` is alphanumeric or one of `extra`;
/// counts the characters into `chars`. Bytes that are not UTF-8 fail.
bool all_chars(std::string_view text, std::u32string_view extra, std::size_t& chars) {
    // Empty text passes with a count of 0, so callers that need at least one character must check
    // for it themselves, as `looks_like_call` and `reads_as_label` do.
    chars = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = platform::decode_utf8(text, pos);
        if (!c || !(is_alphanumeric(*c) || extra.find(*c) != std::u32string_view::npos)) return false;
        ++chars;
    }
    return true;
}

bool is_ascii_digits(std::string_view text) {
    // The check for empty text is needed because `all_of` holds for an empty range; without it a
    // line starting with ". " would pass as a numbered step.
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

TextLine line_of(std::vector<TextRun> runs) { return TextLine{std::move(runs), {}, {}}; }

/// The style of a status word, or none for a word that is no status.
std::optional<TextStyle> status_style(std::string_view word) {
    if (word == "solved") return canvas::label_style();
    if (word == "cut" || word == "partial" || word == "unevaluated") return warning_style();
    if (word == "error") return error_style();
    return std::nullopt;
}

/// A compact answer line after its first ": ", by label; none sends the whole
/// line to `step_lines`.
std::optional<TextLine> answer_line(std::string_view label, std::string_view value) {
    // The message is kept as plain text, since it is prose and not an expression to highlight.
    if (label == "error") return canvas::label_line(label, error_style(), {plain(value)});
    if (label == "answer") return canvas::label_line(label, canvas::label_style(), highlight::highlight(value));
    if (label != "status") return std::nullopt;

    // For "cut after 3 steps" the word is "cut" and the rest "after 3 steps"; the space between
    // them is dropped here and put back when the rest is added. Without a space the whole value is
    // the word.
    const std::size_t space = value.find(' ');
    const std::string_view word = value.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view() : value.substr(space + 1);
    const auto word_style = status_style(word);
    // An unknown word gives up the whole line, which `compact_line_runs` then styles like any
    // other labelled line.
    if (!word_style) return std::nullopt;
    const TextStyle muted = canvas::label_style();
    std::vector<TextRun> runs{{"status: ", muted}, {std::string(word), *word_style}};
    if (!rest.empty()) runs.push_back({" " + std::string(rest), muted});
    return line_of(std::move(runs));
}

TextLine style_line(std::string_view line) {
    const auto [indent, rest] = split_indent(line);
    // The first run holds the indentation, even when that is empty.
    std::vector<TextRun> runs{plain(indent)};
    if (rest.empty()) return line_of(std::move(runs));

    const std::size_t colon = rest.find(": ");
    // Without a ": " the label is the entire rest of the line, which is why the branches below
    // also test `colon`.
    const std::string_view label = rest.substr(0, colon);
    const std::string_view after = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 2);
    const TextStyle muted = canvas::label_style();
    // The call and label tests cannot both hold, because a label allows no parenthesis. In
    // "solve(x): 3" the part before the colon is highlighted as code and "3" goes through
    // `result_line`.
    if (colon != std::string_view::npos && looks_like_call(label)) {
        append(runs, highlight::highlight(label));
        runs.push_back({": ", muted});
        append(runs, result_line(after, false));
    } else if (!indent.empty() && looks_like_call(rest)) {
        // A call with no result after it is highlighted only when indented; at the left margin the
        // same text reaches the last branch and is treated as prose.
        append(runs, highlight::highlight(rest));
    } else if (colon != std::string_view::npos && reads_as_label(label)) {
        runs.push_back({std::string(label) + ": ", muted});
        append(runs, result_line(after, false));
    } else if (rest.ends_with(':') && reads_as_label(rest.substr(0, rest.size() - 1))) {
        // A heading such as "Examples:" has no space after its colon, so the search for ": "
        // misses it and the final colon is tested separately.
        runs.push_back({std::string(rest), muted});
    } else {
        append(runs, result_line(rest, false));
    }
    return line_of(std::move(runs));
}

}  // namespace

void result_line_runs(std::string_view text, bool math, const RunSink& sink) {
    // n backticks cut the text into n + 1 pieces, and those with odd numbers lie between a pair.
    // "a `b` c" has two ticks, so piece 1, "b", is the expression and pieces 0 and 2 are prose.
    const auto ticks = static_cast<std::size_t>(std::ranges::count(text, '`'));
    std::size_t start = 0;
    for (std::size_t i = 0; i <= ticks; ++i) {
        const std::size_t end = std::min(text.find('`', start), text.size());
        const std::string_view piece = text.substr(start, end - start);
        // After the last piece this points past the end of the text, where `substr` would throw;
        // the loop bound, taken from the exact tick count, stops before it is used again.
        start = end + 1;
        if (piece.empty()) continue;
        // The last piece has no closing tick after it, so it is prose even when its number is odd.
        if (i % 2 == 0 || i == ticks) {
            sink(plain(piece));
            continue;
        }
        if (auto typeset = typeset_one_line(piece, math)) {
            send(sink, std::move(*typeset));
            continue;
        }
        // The ticks are shown only around highlighted source; a typeset expression replaces them
        // along with its text.
        const TextRun tick{"`", canvas::label_style()};
        sink(TextRun(tick));
        send(sink, highlight::highlight(piece));
        sink(TextRun(tick));
    }
}

void step_line_runs(std::string_view line, bool math, const RunSink& sink) {
    const auto [indent, rest] = split_indent(line);
    sink(plain(indent));
    // The shapes are tried in a fixed order, and the label comes first: "1. Solve: x" has its
    // colon at 8, so "1. Solve: " is styled as a label and the numbered form is never tried. An
    // indented line is never a labelled one.
    const std::size_t colon = line.find(": ");
    if (indent.empty() && colon != std::string_view::npos && colon < kMaxStepLabelStart) {
        sink({std::string(line.substr(0, colon + 2)), canvas::label_style()});
        result_line_runs(line.substr(colon + 2), math, sink);
        return;
    }
    if (rest.starts_with("= ")) {
        sink({"= ", canvas::label_style()});
        // Everything after the "= " is taken as a single expression, so backticks are not looked
        // for.
        send(sink, result_line_linear(rest.substr(2), math));
        return;
    }
    // Only digits may stand before the first ". ": "12. Divide" gives the number run "12. ", while
    // "Use 3. Then" is ordinary text.
    if (const std::size_t dot = rest.find(". ");
        dot != std::string_view::npos && is_ascii_digits(rest.substr(0, dot))) {
        sink({std::string(rest.substr(0, dot + 2)), step_number_style()});
        result_line_runs(rest.substr(dot + 2), math, sink);
        return;
    }
    result_line_runs(rest, math, sink);
}

std::vector<std::string_view> split_lines(std::string_view text) {
    // The pieces are views into `text`, which must outlive them.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // A final line break adds no empty line, but an empty line in the middle is kept: "a\n\nb\n"
    // gives "a", "" and "b". Empty text gives no lines.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // The carriage return is removed only as half of a "\r\n" pair; one at the end of an
        // unterminated last line stays.
        if (!last && line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

void compact_line_runs(std::string_view line, bool query, const RunSink& sink) {
    if (query) {
        send(sink, highlight::highlight(line));
        return;
    }
    const std::size_t colon = line.find(": ");
    if (colon != std::string_view::npos) {
        // Only the labels "error", "answer" and "status" can be handled here. For others, such as
        // "result: 5", nothing has been sent yet, so the whole line can still go to
        // `step_line_runs`.
        if (auto styled = answer_line(line.substr(0, colon), line.substr(colon + 2))) {
            send(sink, std::move(styled->runs));
            return;
        }
    }
    step_line_runs(line, false, sink);
}

std::vector<TextLine> compact_lines(std::string_view text, bool first_is_query) {
    std::vector<TextLine> out;
    for (const std::string_view line : split_lines(text)) {
        std::vector<TextRun> runs;
        // Each pass adds exactly one line, blank or not, so `out` is empty only for the first and
        // no later line can be taken for the query.
        compact_line_runs(line, out.empty() && first_is_query, gather(runs));
        out.push_back(line_of(std::move(runs)));
    }
    return out;
}

std::vector<TextLine> style_lines(std::string_view text) {
    std::vector<TextLine> out;
    for (const std::string_view line : split_lines(text)) out.push_back(style_line(line));
    return out;
}

std::vector<TextRun> result_line(std::string_view text, bool math) {
    std::vector<TextRun> out;
    result_line_runs(text, math, gather(out));
    return out;
}

std::vector<TextRun> result_line_linear(std::string_view text, bool math) {
    // Here the whole text is one expression, and when it cannot be typeset it is highlighted
    // without added backticks.
    if (auto typeset = typeset_one_line(text, math)) return std::move(*typeset);
    return highlight::highlight(text);
}

TextLine step_lines(std::string_view line, bool math) {
    std::vector<TextRun> runs;
    step_line_runs(line, math, gather(runs));
    return line_of(std::move(runs));
}

bool looks_like_call(std::string_view text) {
    const std::size_t paren = text.find('(');
    // A parenthesis at the start has no name before it, so "(a)" is not a call.
    if (paren == std::string_view::npos || paren == 0) return false;
    std::size_t chars = 0;
    if (!all_chars(text.substr(0, paren), U"._", chars)) return false;
    // Two spaces in a row rule out a line laid out in columns, such as "f(x)  (see g)".
    // Parentheses are not matched up, so "f(x) + g(y)" passes too.
    return text.ends_with(')') && text.find("  ") == std::string_view::npos;
}

bool reads_as_label(std::string_view text) {
    // Spaces are allowed inside a label but not in front of it. Other signs fail in the test
    // below, so "x = 3" is not a label.
    if (text.empty() || text.front() == ' ') return false;
    std::size_t chars = 0;
    return all_chars(text, U" -._", chars) && chars <= kMaxLabelChars;
}

// Columns of one character of a cut text: none for controls.
static std::size_t cut_columns(char32_t c) {
    // The ranges are the ASCII controls, DEL and the C1 controls; `display_width` is asked only
    // about the remaining characters.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
    return term::display_width(c);
}

std::string_view status_glyph(protocol::Status status, bool unicode) {
    using protocol::Status;
    // Error and unknown leave the switch and share the cross below, as a value outside the listed
    // ones would.
    switch (status) {
        case Status::solved:
            return unicode ? "\u25CF" : "*";
        case Status::cut:
        case Status::partial:
            return unicode ? "\u25D0" : "~";
        case Status::unevaluated:
            return unicode ? "\u25CB" : "o";
        case Status::error:
        case Status::unknown:
            break;
    }
    return unicode ? "\u2718" : "x";
}

std::string truncate_to_width(std::string_view text, std::size_t max, bool unicode) {
    std::size_t width = 0;
    // The full width is measured first, so text that fits exactly comes back whole and without a
    // tail.
    for (std::size_t pos = 0; pos < text.size();) width += cut_columns(platform::decode_utf8_lossy(text, pos));
    if (width <= max) return std::string(text);
    const std::string_view tail = unicode ? "\u2026" : ".";
    // One column is set aside for the tail: "abcdef" with a limit of 4 has a budget of 3 and
    // becomes "abc…".
    const std::size_t budget = max > 1 ? max - 1 : 0;
    std::size_t used = 0;
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        used += cut_columns(platform::decode_utf8_lossy(text, pos));
        if (used > budget) break;
        // `end` moves only past a character that fitted, so the cut never splits one. A two-column
        // character that would cross the budget is left out whole, while a zero-width mark after
        // the last fitting letter stays with it.
        end = pos;
    }
    std::string out(text.substr(0, end));
    out.append(tail);
    return out;
}

std::vector<std::string> fitted_words(std::string_view text, std::size_t width) {
    const bool unicode = appearance::appearance().unicode;
    // Words are never cut to fewer than 8 columns, so for a smaller `width` the result can be
    // wider than asked.
    const std::size_t fit = std::max<std::size_t>(width, 8);
    std::vector<std::string> words;
    std::size_t start = 0;
    while (true) {
        const std::size_t space = text.find(' ', start);
        // For the last word `space` is npos and the length is larger than what is left, which
        // `substr` limits to the end of the text. Two spaces in a row give an empty word, and
        // empty text gives one empty word, so the result always has an entry.
        words.push_back(truncate_to_width(text.substr(start, space - start), fit, unicode));
        if (space == std::string_view::npos) break;
        start = space + 1;
    }
    return words;
}

}  // namespace tessarin::ui::lines

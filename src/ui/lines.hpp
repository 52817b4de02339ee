#pragma once

// Compact text made into styled lines for a person's terminal: labels in the
// label style, queries and quoted expressions highlighted, status words in the
// colour of their meaning. Expressions are typeset on one line while the math
// flag is on and highlighted otherwise; the compact forms always pass it off.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/style.hpp"

namespace tessarin::protocol {
enum class Status : std::uint8_t;
}

namespace tessarin::ui::lines {

/// The lines of a text: cut at line feeds, a carriage return before a line
/// feed dropped, no empty last line after a final line feed (none for "").
std::vector<std::string_view> split_lines(std::string_view text);

/// Takes the runs of a line one at a time, as they are made.
using RunSink = std::function<void(TextRun&&)>;

/// The compact answer of a query: one line per line of `text`; with
/// `first_is_query` the first line is highlighted as the query. Knows the
/// answer's own labels "error", "answer" and "status".
std::vector<TextLine> compact_lines(std::string_view text, bool first_is_query);

/// The runs of one line of `compact_lines` (`query`: the line it highlights
/// as the query), each given to `sink` as it is made: a line of a million
/// quoted expressions is never held as runs.
void compact_line_runs(std::string_view line, bool query, const RunSink& sink);

/// Any compact text (check, methods, functions, account pages): one line per
/// line of `text`, its indentation kept as a plain first run, a label that
/// reads as a call highlighted as a query.
std::vector<TextLine> style_lines(std::string_view text);

/// A text of words with expressions between backticks: words plain, each
/// quoted expression highlighted between label-style backticks (or typeset on
/// one line with `math`). The text after an unmatched backtick stays plain.
std::vector<TextRun> result_line(std::string_view text, bool math);

/// The runs of `result_line`, each given to `sink` as it is made.
void result_line_runs(std::string_view text, bool math, const RunSink& sink);

/// One expression: highlighted (or typeset on one line with `math`).
std::vector<TextRun> result_line_linear(std::string_view text, bool math);

/// One line of an answer or derivation: a short label before ": ", a "= "
/// result line or a numbered step, each lead styled, the rest a result line.
/// The first run is always the line's leading white space (possibly empty).
TextLine step_lines(std::string_view line, bool math);

/// The runs of `step_lines`, each given to `sink` as it is made: a step of a
/// million bindings is never held as runs.
void step_line_runs(std::string_view line, bool math, const RunSink& sink);

/// Whether a label reads as a query such as "integrate(x, x)": a name of
/// letters, digits, "." and "_" directly before the first "(", a ")" at the
/// end and no two spaces in a row.
bool looks_like_call(std::string_view text);

/// Whether a text reads as a label word: 1 to 30 characters of letters,
/// digits, " ", "-", ".", "_", not starting with a space.
bool reads_as_label(std::string_view text);

/// `text` when it fits `max` display columns; otherwise its longest head
/// that leaves room for the ellipsis ("…", or "." without Unicode), which
/// follows it; the ellipsis alone when `max` is too small for it. Controls
/// count no column, and a wide character is never split.
std::string truncate_to_width(std::string_view text, std::size_t max, bool unicode);

/// The glyph of an answer's status: solved ●, cut and partial ◐, unevaluated
/// ○, the rest ✘; without Unicode *, ~, o and x, one column each alike.
std::string_view status_glyph(protocol::Status status, bool unicode);

/// Each piece of `text` between single spaces, cut to `width` columns (at
/// least 8) with `truncate_to_width` under the current look.
std::vector<std::string> fitted_words(std::string_view text, std::size_t width);

}  // namespace tessarin::ui::lines

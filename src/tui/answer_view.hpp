#pragma once
// The middle of the workbench: the shown entry's tab bar with its chips and
// scroll mark over the scrolled body, or the welcome text when nothing is
// shown. The scrolled drawing and the example lines serve the text pages too.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "src/tui/app.hpp"
#include "src/tui/draw_helpers.hpp"
#include "term/screen.hpp"
#include "term/style.hpp"

namespace tessarin::tui::view {

/// Draws the whole answer view in `area` and registers its click regions;
/// `compact` keeps the title to one row.
void draw_answer(term::Frame& frame, App& app, const term::Rect& area, bool compact, const Appearance& look);

/// The body's lines at `width` columns, each drawn wrapped; the frame sizes
/// the answer area by them.
std::vector<term::TextLine> answer_lines(const App& app, std::uint16_t width, const Appearance& look);

/// How many rows those lines take wrapped at `width`: the rows the answer
/// view draws, from what it keeps between frames where it keeps them.
std::size_t answer_row_count(const App& app, std::uint16_t width, const Appearance& look);
/// Those rows themselves.
std::vector<term::TextLine> answer_rows(const App& app, std::uint16_t width, const Appearance& look);

/// The lines wrapped to `area`'s width, scrolled by `scroll` of `app` (held
/// at the end), with a scrollbar just right of `area` when they do not fit;
/// stores the largest scroll in `scroll_max`.
void draw_scrolled(term::Frame& frame, App& app, std::span<const term::TextLine> lines, const term::Rect& area,
                   const Appearance& look);

/// A line of a text page: an example query indented by two spaces is
/// coloured as a query; other lines colour their back-quoted parts.
term::TextLine example_lines(std::string_view line);

}  // namespace tessarin::tui::view

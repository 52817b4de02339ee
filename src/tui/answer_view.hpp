#pragma once
// The middle of the workbench: the shown entry's tab bar with its chips and
// scroll mark over the scrolled body, or the welcome text when nothing is
// shown. The view owns the tab in view and the scroll, which the text pages
// share, takes the keys while the answer has the focus, and draws itself;
// what the tabs say is src/tui/answer_tabs.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "src/tui/action.hpp"
#include "src/tui/workbench.hpp"
#include "src/tui/answer_tabs.hpp"
#include "src/tui/draw_helpers.hpp"
#include "term/event.hpp"
#include "term/screen.hpp"
#include "term/style.hpp"

namespace tessarin::tui {

struct App;

struct AnswerView {
    AnswerTab tab = AnswerTab::Result;
    /// The first row in view, of the answer or of the open text page.
    std::uint16_t scroll = 0;
    /// Set by the drawing: the largest useful `scroll`.
    std::uint16_t scroll_max = 0;

    /// A key while the answer has the focus; none, with the focus given to
    /// the line, for a key the answer has no use for, which the line takes.
    std::optional<Action> answer_key(Workbench& bench, term::KeyCode code, char32_t ch, bool ctrl, bool alt);
    /// Turns to tab `next`, from its top when it is another one.
    void set_tab(AnswerTab next);
    /// The next tab (`step` +1) or the one before (-1), round the four.
    void turn_tab(int step);
    /// Scrolls by `delta` rows, held within 0 and `scroll_max`.
    void scroll_by(int delta);
    /// The first tab from its top, as a newly shown entry opens.
    void reset();

    /// Draws the whole answer view in `area` and registers its click regions;
    /// `compact` keeps the title to one row.
    void draw_answer(term::Frame& frame, App& app, const term::Rect& area, bool compact, const view::Appearance& look);
    /// The lines wrapped to `area`'s width, scrolled by `scroll` (held at the
    /// end), with a scrollbar just right of `area` when they do not fit;
    /// stores the largest scroll in `scroll_max`.
    void draw_scrolled(term::Frame& frame, std::span<const term::TextLine> lines, const term::Rect& area,
                       const view::Appearance& look);
};

namespace view {

/// The body's lines at `width` columns, each drawn wrapped; the frame sizes
/// the answer area by them.
std::vector<term::TextLine> answer_lines(const App& app, std::uint16_t width, const Appearance& look);

/// How many rows those lines take wrapped at `width`: the rows the answer
/// view draws, from what it keeps between frames where it keeps them.
std::size_t answer_row_count(const App& app, std::uint16_t width, const Appearance& look);
/// Those rows themselves.
std::vector<term::TextLine> answer_rows(const App& app, std::uint16_t width, const Appearance& look);

/// A line of a text page: an example query indented by two spaces is
/// coloured as a query; other lines colour their back-quoted parts.
term::TextLine example_lines(std::string_view line);

}  // namespace view
}  // namespace tessarin::tui

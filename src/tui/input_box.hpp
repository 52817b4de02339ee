#pragma once
// The input line as drawn: the prompt column, the line with its syntax
// colours and finding marks, scrolled to keep the cursor in view, the status
// and signature lines under it, and the completion menu below the box.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "src/tui/click.hpp"
#include "src/tui/draw_helpers.hpp"
#include "src/tui/input_line.hpp"
#include "term/buffer.hpp"
#include "term/screen.hpp"

namespace tessarin::tui {

struct App;

/// What the input box hands back: the rectangle it drew in and where the
/// cursor of the line is.
struct InputBox {
    term::Rect area{};
    std::optional<term::Position> cursor{};
};

/// A drawing of the input box, as `view::draw_input` does it; tests put
/// their own in its place to see the geometry.
using DrawInput = std::function<InputBox(term::Buffer&, App&, const term::Rect&, std::uint64_t tick, bool compact,
                                         const view::Appearance&)>;

}  // namespace tessarin::tui

namespace tessarin::tui::view {

/// Draws the box over `area` (2 rows when `compact`, else 3) and gives the
/// area with the cursor's cell; `tick` turns the spinner while waiting.
InputBox draw_input(term::Buffer& buffer, App& app, const term::Rect& area, std::uint64_t tick, bool compact,
                    const Appearance& look);

/// The completion menu from row `top` down to the bottom of `body`, when it
/// has at least 2 rows: one row per item (the menu does not scroll), the
/// chosen one marked, each registered as its completion's click region over
/// the region of the whole menu.
void draw_completion_menu(term::Buffer& buffer, const InputLine& input, std::vector<ClickRegion>& regions,
                          const term::Rect& body, std::uint16_t top, const Appearance& look);

/// How far the line is scrolled: 0 while the `cursor_columns` before the
/// cursor stay left of the last of `width` text columns, else just enough to
/// keep the cursor on that column.
std::uint16_t line_scroll(std::uint16_t cursor_columns, std::uint16_t width);

/// What stands under the line: the first finding, the wait, the empty-line
/// prompt, or the reading of the line.
term::TextLine status_line(const App& app, const Appearance& look);

/// The active form of the call under the cursor, its parameter at the cursor
/// marked, and that parameter's description.
term::TextLine signature_line(const App& app, const Appearance& look);

}  // namespace tessarin::tui::view

#pragma once
// The workbench's top and bottom rows: the brand, the plan and the chips
// that fit; the key hints that fit and the notice.

#include <cstdint>

#include "src/tui/draw_helpers.hpp"

namespace tessarin::tui {
struct App;
}

namespace tessarin::tui::view {

/// The chips of the header, in display order.
enum class Chip : std::uint8_t { Mode, Effort, Steps, History, Options, Usage, Help };

/// The chip's text in its look, with what a press on it does.
RowItem status_chips(Chip chip, const App& app, const Appearance& look);

/// Draws the header row: brand and plan at the left, the chips that fit at the right.
void draw_header(term::Buffer& buffer, App& app, const term::Rect& area, const Appearance& look);

/// Draws the footer row: the hints of the current focus or page that fit beside the notice.
void draw_footer(term::Buffer& buffer, App& app, const term::Rect& area, const Appearance& look);

}  // namespace tessarin::tui::view

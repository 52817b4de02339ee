#pragma once
// What the frame draws in the body while a page is open: the help and usage
// text pages, the options page, and the wipe confirmation over the dimmed
// page it was opened from.

#include <span>
#include <string_view>

#include "src/tui/app.hpp"
#include "src/tui/draw_helpers.hpp"
#include "term/screen.hpp"
#include "term/style.hpp"

namespace tessarin::tui::pages {

/// The page of the open overlay over `body`.
void draw_page(term::Frame& frame, App& app, const term::Rect& body, const view::Appearance& look);

/// A titled popup over `body` with `lines` scrolled by `scroll`.
void draw_text_page(term::Frame& frame, App& app, std::string_view title, std::span<const term::TextLine> lines,
                    const term::Rect& body, const view::Appearance& look);

/// Dims what is drawn in `area`; a narrow terminal (86 columns or fewer) is
/// blanked instead.
void dim_background(term::Buffer& buffer, const term::Rect& area);

/// The dialog that asks before the history (`history`) or the saved answers
/// are wiped, centred in `area`, with its two buttons.
void draw_wipe_confirmation(term::Buffer& buffer, App& app, bool history, const term::Rect& area,
                            const view::Appearance& look);

}  // namespace tessarin::tui::pages

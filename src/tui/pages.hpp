#pragma once
// The pages drawn over the workbench: the help and usage text pages, the
// options page, the list page, and the wipe confirmation over the dimmed page
// it was opened from. `OverlayPages` knows which is open and where a wipe
// dialog returns to, takes the keys while one is open, and draws it.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "src/tui/action.hpp"
#include "src/tui/draw_helpers.hpp"
#include "term/event.hpp"
#include "term/screen.hpp"
#include "term/style.hpp"

namespace tessarin::tui {

struct App;

/// The page drawn over the workbench.
enum class Overlay : std::uint8_t { WipeHistory, WipeAnswers, Help, Usage, Options, ListPage };

struct OverlayPages {
    std::optional<Overlay> overlay{};
    /// Where a wipe dialog returns to (`Options` or `ListPage`).
    std::optional<Overlay> overlay_back{};
    /// The usage page's lines; empty while they are on their way.
    std::vector<term::TextLine> usage_lines{};

    /// A wipe dialog is open.
    bool wipe_open() const { return overlay == Overlay::WipeHistory || overlay == Overlay::WipeAnswers; }
    /// Opens wipe dialog `wipe` over the options page or the list page when
    /// one of them is open, else over the workbench.
    void open_wipe(Overlay wipe);
    /// Closes the wipe dialog, back to the page it was opened from.
    void close_wipe();
    /// Opens `page`, or closes it when it is the one open; a text page starts
    /// at its top.
    void toggle(App& app, Overlay page);
    /// A key while a page is open; none when the key goes on to the workbench.
    std::optional<Action> page_key(App& app, const term::KeyEvent& key, bool ctrl, bool alt);
    /// Draws the open page over `body`.
    void draw_page(term::Frame& frame, App& app, const term::Rect& body, const view::Appearance& look);
};

namespace pages {

/// A titled popup over `body` with `lines` scrolled by the answer view's scroll.
void draw_text_page(term::Frame& frame, App& app, std::string_view title, std::span<const term::TextLine> lines,
                    const term::Rect& body, const view::Appearance& look);

/// Dims what is drawn in `area`; a narrow terminal (86 columns or fewer) is
/// blanked instead.
void dim_background(term::Buffer& buffer, const term::Rect& area);

/// The dialog that asks before the history (`history`) or the saved answers
/// are wiped, centred in `area`, with its two buttons.
void draw_wipe_confirmation(term::Buffer& buffer, App& app, bool history, const term::Rect& area,
                            const view::Appearance& look);

}  // namespace pages
}  // namespace tessarin::tui

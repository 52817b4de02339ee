#pragma once
// The query list: the entries of this run and of the history file, the
// search that filters them, the selection (the entry whose answer is shown)
// and the window of rows in view. It takes the keys while the list panel or
// the list page has the focus, and the presses on its rows, and draws its
// rows, its title and the page; what a key does beyond the list (show an
// entry, forget it, move the focus) it asks of the `Workbench` it is given.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/tui/action.hpp"
#include "src/tui/draw_helpers.hpp"
#include "src/tui/history_entry.hpp"
#include "src/tui/workbench.hpp"
#include "term/event.hpp"
#include "term/screen.hpp"

namespace tessarin::tui {

struct App;

namespace view {

/// The list title: the left items and the right ones.
struct HistoryHeader {
    std::vector<RowItem> left{};
    std::vector<RowItem> right{};
};

/// The text of an ask as it stands; a query in its syntax colours.
std::vector<term::TextRun> highlighted_query(std::string_view text, bool ask);

/// The status an entry's row shows.
protocol::Status entry_status(const HistoryEntry& entry);

}  // namespace view

/// Appends `spans` to `row`, bold when the row is the selected one.
void extend_list_rows(std::vector<term::TextRun>& row, std::vector<term::TextRun> spans, bool selected);

/// A second press on the same list entry within this long is a double press.
inline constexpr std::chrono::milliseconds DOUBLE_PRESS{400};

struct QueryList {
    /// Oldest first.
    std::vector<HistoryEntry> entries{};
    /// The entry whose answer is shown, also the list's selection.
    std::optional<std::size_t> shown{};
    std::string search{};
    /// The first row in view; the drawing keeps it in step with the selection
    /// while `follow_selection` is on.
    std::size_t list_scroll = 0;
    bool follow_selection = true;
    /// The first press of a possible double press: when, on which entry, at
    /// which cell.
    struct EntryPress {
        std::chrono::steady_clock::time_point time{};
        std::size_t index = 0;
        term::Position cell{};
    };
    std::optional<EntryPress> last_click{};
    /// `ui.sidebar`: none for automatic.
    std::optional<bool> panel{};
    /// Set by the drawing: the list panel was drawn in the last frame.
    bool panel_shown = false;

    /// The shown entry; none when nothing is shown.
    const HistoryEntry* shown_entry() const;
    /// The indices of the entries the search lets through, newest first.
    std::vector<std::size_t> visible_entries() const;
    /// Where the shown entry stands among `visible`; none when it is not there.
    std::optional<std::size_t> shown_position(const std::vector<std::size_t>& visible) const;

    /// A key while the list panel has the focus.
    Action history_key(Workbench& bench, term::KeyCode code, char32_t ch, bool ctrl, bool alt);
    /// A key over the list page (and the keys of the panel that are the page's too).
    Action list_key(Workbench& bench, term::KeyCode code, char32_t ch, bool ctrl, bool alt);
    /// A press on the row of entry `index`, at `cell` and `now`: a second
    /// press within `DOUBLE_PRESS` takes the entry to the line and closes any
    /// page; a first one shows it.
    void press_entry(Workbench& bench, std::size_t index, term::Position cell,
                     std::chrono::steady_clock::time_point now);
    /// The entry that a press at `cell` and `now` is the second press of: a
    /// press on the same row or the same cell within `DOUBLE_PRESS`. The
    /// first press may have moved the rows (the shown answer gets shorter),
    /// and what is under the cell then is no longer the row it chose.
    std::optional<std::size_t> second_press(std::optional<std::size_t> index, term::Position cell,
                                            std::chrono::steady_clock::time_point now) const;
    /// Selects the visible entry `step` rows further down, held within the list.
    void move_selection(Workbench& bench, long step);
    /// Keeps the selection among the visible entries after the search changed.
    void reselect_visible(Workbench& bench);
    /// The wheel over the list moves the rows in view by 3 a notch, leaving the
    /// selection where it is.
    void wheel(int delta);

    /// The title for `width`: the name and the search, then the entry count and,
    /// from 34 columns, the button that forgets the history.
    view::HistoryHeader draw_history_header(std::uint16_t width, const view::Appearance& look) const;
    /// The rows of the visible entries in `rect`, `row_height` (1 or 2) lines
    /// each, or the line of an empty list; moves `list_scroll` to the window drawn.
    void draw_history_list(term::Buffer& buffer, App& app, const term::Rect& rect, std::uint16_t row_height,
                           const view::Appearance& look);
    /// The list page over `area`: the title, the search line and two-line rows.
    void draw_history_page(term::Buffer& buffer, App& app, const term::Rect& area, const view::Appearance& look);
};

}  // namespace tessarin::tui

#pragma once
// The query list as drawn: its title, its rows in the panel under the answer,
// and the full-screen list page with its search line.

#include <cstdint>
#include <string_view>
#include <vector>

#include "src/tui/draw_helpers.hpp"

namespace tessarin::tui {

struct App;
struct HistoryEntry;

namespace view {

/// The list title: the left items and the right ones.
struct HistoryHeader {
    std::vector<RowItem> left{};
    std::vector<RowItem> right{};
};

/// The title for `width`: the name and the search, then the entry count and,
/// from 34 columns, the button that forgets the history.
HistoryHeader draw_history_header(const App& app, std::uint16_t width, const Appearance& look);

/// The text of an ask as it stands; a query in its syntax colours.
std::vector<term::TextRun> highlighted_query(std::string_view text, bool ask);

/// The status an entry's row shows.
protocol::Status entry_status(const HistoryEntry& entry);

}  // namespace view

/// Appends `spans` to `row`, bold when the row is the selected one.
void extend_list_rows(std::vector<term::TextRun>& row, std::vector<term::TextRun> spans, bool selected);

/// The rows of the visible entries in `rect`, `row_height` (1 or 2) lines
/// each, or the line of an empty list; moves `list_scroll` to the window drawn.
void draw_history_list(term::Buffer& buffer, App& app, const term::Rect& rect, std::uint16_t row_height,
                       const view::Appearance& look);

namespace pages {

/// The list page over `area`: the title, the search line and two-line rows.
void draw_history_page(term::Buffer& buffer, App& app, const term::Rect& area, const view::Appearance& look);

}  // namespace pages
}  // namespace tessarin::tui

#pragma once
// The looks and small pieces every view of the workbench draws with: the
// style rules by colour mode, the glyphs that change with Unicode, and rows
// of items that may take clicks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/response.hpp"
#include "src/tui/click.hpp"
#include "src/ui/appearance.hpp"
#include "term/buffer.hpp"

namespace tessarin::tui::view {

using ui::appearance::Appearance;

/// A count of cells held at the largest a coordinate can be.
inline std::uint16_t clamp16(std::size_t n) { return static_cast<std::uint16_t>(n < 0xFFFF ? n : 0xFFFF); }

/// The named looks that recur across the views.
enum class Rule : std::uint8_t { muted, emphasis, separator, warning, error, hint, function };

/// The style of `rule` under the colour mode of `look`; a palette role
/// without a colour leaves the foreground unset but keeps the attribute.
term::TextStyle rule_style(Rule rule, const Appearance& look);

/// The glyph a heading row's rule is drawn with.
std::string_view heading_rule_glyph(const Appearance& look);

/// The glyph of an answer's status under `look` and the rule it is drawn in.
std::pair<std::string_view, Rule> status_glyph(protocol::Status status, const Appearance& look);

/// `text` when it fits `max` display columns; otherwise its longest head
/// that leaves room for the ellipsis, which follows it (the ellipsis alone
/// when `max` is too small for it). Controls count no column, and a wide
/// character is never split.
std::string truncate_to_width(std::string_view text, std::size_t max, const Appearance& look);

/// A span of a row, clickable when it has a target.
struct RowItem {
    term::TextRun span{};
    std::optional<ClickTarget> target{};
};

/// The summed display width of the items.
std::uint16_t items_width(const std::vector<RowItem>& items);

/// The items side by side on the first row of `rect`, from its left edge or
/// ending at its right one; an item that would pass the edge ends the row,
/// and a right-aligned row too wide for `rect` draws nothing at all.
void draw_clickable_row(term::Buffer& buffer, std::vector<ClickRegion>& clicks, const term::Rect& rect,
                        const std::vector<RowItem>& items, bool right_align, const Appearance& look);

/// A rule two columns in from the left, with the left items over it and the
/// right items at its right end while the left ones leave room.
void draw_heading_row(term::Buffer& buffer, std::vector<ClickRegion>& clicks, const term::Rect& rect, bool focused,
                      const std::vector<RowItem>& left, const std::vector<RowItem>& right, const Appearance& look);

/// An unfocused heading row on `row` across `rect` with `title` in the muted look.
void draw_section_title(term::Buffer& buffer, std::vector<ClickRegion>& clicks, const term::Rect& rect,
                        std::uint16_t row, std::string_view title, const Appearance& look);

/// Clears `area`, draws a popup at most 78 columns wide at its top left with
/// a focused heading that ends in the close button, and returns the
/// rectangle under the heading.
term::Rect popup(term::Buffer& buffer, std::vector<ClickRegion>& clicks, const term::Rect& area,
                 const std::vector<RowItem>& title, std::vector<RowItem> right, const Appearance& look);

}  // namespace tessarin::tui::view

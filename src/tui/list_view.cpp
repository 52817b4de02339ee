/*
 * Draws the history of queries and asks, either as rows inside a given rectangle or as a
 * full-screen page. The page lays out a title, a search line and a list area, then passes that
 * area to the same row drawing, which also works on its own. Row drawing takes indexes into
 * `app.entries` from `visible_entries`, settles which window of them fits, and then draws that
 * window. Drawing also changes `App`: it stores the scroll position it used and registers click
 * regions for the rows, so the entries must stay as they are until the call ends.
 */
#include "src/tui/list_view.hpp"

#include <algorithm>

#include "l10n/render.hpp"
#include "src/tui/app.hpp"
#include "src/ui/highlight.hpp"
#include "term/paragraph.hpp"
#include "term/scrollbar.hpp"
#include "term/width.hpp"

namespace tessarin::tui {

namespace {

using term::Rect;
using term::TextLine;
using term::TextRun;
using term::TextStyle;

// The list title's button needs this many columns beside the count.
constexpr std::uint16_t CLEAR_BUTTON_WIDTH = 34;

// Saturates at 65535 instead of wrapping, so a row far below the screen stays far below it and
// fails the `bottom()` checks.
std::uint16_t to16(std::size_t n) { return static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF)); }

// Turns each newline into one space, so a preview of several lines fits on a single row; the byte
// length stays the same.
std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

// Without colours the emphasis rule may not stand out, so the marker is drawn in reverse as well.
TextStyle mark_style(const view::Appearance& look) {
    TextStyle style = view::rule_style(view::Rule::emphasis, look).adding(term::Modifier::bold);
    if (look.color_mode == ui::appearance::ColorMode::none) style = style.adding(term::Modifier::reversed);
    return style;
}

// The marker, the status glyph and the space after it.
std::vector<TextRun> row_head(const HistoryEntry& entry, bool selected, const view::Appearance& look) {
    // Both branches put two columns before the glyph, so selecting a row does not shift its text.
    std::vector<TextRun> runs;
    if (selected) {
        runs.push_back({look.unicode ? "\u203A " : "> ", mark_style(look)});
    } else {
        runs.push_back({"  ", {}});
    }
    const auto [glyph, rule] = view::status_glyph(view::entry_status(entry));
    runs.push_back({std::string(glyph), view::rule_style(rule, look)});
    runs.push_back({" ", {}});
    return runs;
}

}  // namespace

namespace view {

// The search item appears only while a search is set, and the count only when there are entries.
// The count is of all entries, not of those the search leaves visible. The button sits inside the
// same condition, so an empty history offers nothing to forget.
HistoryHeader draw_history_header(const App& app, std::uint16_t width, const Appearance& look) {
    HistoryHeader header;
    const TextStyle muted = rule_style(Rule::muted, look);
    header.left.push_back(
        RowItem{TextRun{render_text_to_string(Text::message("tui-title-history")) + " ", muted}, std::nullopt});
    if (!app.search.empty()) {
        header.left.push_back(
            RowItem{TextRun{render_text_to_string(Text::message("tui-filter").arg("text", app.search)) + " ",
                            rule_style(Rule::emphasis, look)},
                    std::nullopt});
    }
    if (!app.entries.empty()) {
        header.right.push_back(RowItem{TextRun{" " + std::to_string(app.entries.size()) + " ", muted}, std::nullopt});
        if (width >= CLEAR_BUTTON_WIDTH) {
            header.right.push_back(RowItem{TextRun{" " + render_text_to_string(Text::message("tui-clear")) + " ",
                                                   muted.adding(term::Modifier::underlined)},
                                           ClickTarget{click::ForgetHistory{}}});
        }
    }
    return header;
}

std::vector<TextRun> highlighted_query(std::string_view text, bool ask) {
    if (ask) return {TextRun{std::string(text), {}}};
    return ui::highlight::highlight(text);
}

// Maps each kind of outcome to one status. An answer without a response gives `unknown`, a failed
// entry gives `error`, and a stored one keeps the status saved with it.
protocol::Status entry_status(const HistoryEntry& entry) {
    using protocol::Status;
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&entry.outcome.value))
        return answer->response ? answer->response->status : Status::unknown;
    if (std::holds_alternative<EntryOutcome::Failed>(entry.outcome.value)) return Status::error;
    if (const auto* stored = std::get_if<EntryOutcome::Stored>(&entry.outcome.value)) return stored->status;
    // `std::get` throws for any other alternative, so a kind added to the outcome needs its own
    // branch above this line.
    const auto& running = std::get<EntryOutcome::Ask>(entry.outcome.value);
    // An ask that has no outcome yet already counts as solved. Once there is one, its error is
    // looked at before its response, so an ask with both shows as an error.
    if (!running.outcome) return Status::solved;
    if (running.outcome->error) return Status::error;
    if (const auto* response = ask::result_response(*running.outcome)) return response->status;
    return Status::solved;
}

}  // namespace view

// Bold is added to each span's own style, so the syntax colours of a selected query survive.
void extend_list_rows(std::vector<TextRun>& row, std::vector<TextRun> spans, bool selected) {
    for (TextRun& span : spans) {
        if (selected) span.style = span.style.adding(term::Modifier::bold);
        row.push_back(std::move(span));
    }
}

// Settles the scroll window first, then draws it row by row. An empty list shows one of two
// messages, depending on whether a search is set, and leaves `list_scroll` untouched.
void draw_history_list(term::Buffer& buffer, App& app, const Rect& rect, std::uint16_t row_height,
                       const view::Appearance& look) {
    if (rect.empty()) return;
    const std::uint16_t r = row_height == 2 ? 2 : 1;
    const std::vector<std::size_t> visible = app.visible_entries();
    const TextStyle muted = view::rule_style(view::Rule::muted, look);
    if (visible.empty()) {
        const Text text = Text::message(app.search.empty() ? l10n::StaticStr("tui-history-empty")
                                                           : l10n::StaticStr("tui-history-no-match"));
        term::Paragraph message{
            {TextLine{{{render_text_to_string(text), muted}}, {}, {}}}, term::Alignment::left, true};
        message.render(buffer,
                       Rect(term::saturating_add(rect.x, 2), rect.y, term::saturating_sub(rect.width, 3), rect.height));
        return;
    }

    // At least one row is drawn even when the height is below two full rows. With two-line rows, a
    // height of 7 gives 3 rows and a height of 1 gives 1, whose second line is dropped by the
    // bottom check below.
    const std::size_t rows = rect.height / r >= 2 ? rect.height / r : 1;
    // With fewer entries than rows the window starts at the first; a scroll
    // left over from a longer list must not push it past the end.
    std::size_t top = std::min(app.list_scroll, visible.size() > rows ? visible.size() - rows : 0);
    // Moves the window just far enough to hold the shown entry. With 4 rows and `top` at 2,
    // position 7 lies past the end, so `top` becomes 7 - 4 + 1 = 4 and the entry is on the last
    // row; position 1 would make `top` 1. An entry hidden by the search leaves the scroll alone.
    if (app.follow_selection && app.shown) {
        const auto found = std::find(visible.begin(), visible.end(), *app.shown);
        if (found != visible.end()) {
            const auto p = static_cast<std::size_t>(found - visible.begin());
            if (p < top) top = p;
            if (p >= top + rows) top = p - rows + 1;
        }
    }
    // Stored back so that later scrolling starts from the window actually drawn, not from a value
    // that was out of range.
    app.list_scroll = top;

    // The bar takes the last column, so the row text gets one column less while it is shown.
    const bool bar = visible.size() > rows;
    const std::uint16_t w = bar ? static_cast<std::uint16_t>(rect.width - 1) : rect.width;
    const std::size_t text_width = term::saturating_sub(w, 3);
    for (std::size_t k = 0; k < rows && top + k < visible.size(); ++k) {
        // `visible` holds indexes into `app.entries`; the selection test and the click region need
        // this index, not the position in the window.
        const std::size_t index = visible[top + k];
        const HistoryEntry& entry = app.entries[index];
        const bool selected = app.shown == index;
        const auto row = to16(std::size_t{rect.y} + k * r);
        if (row >= rect.bottom()) break;
        const std::string preview = one_line(entry.preview());

        std::vector<TextLine> lines(1);
        lines[0].runs = row_head(entry, selected, look);
        if (r == 2) {
            // The text is cut before it is highlighted, because cutting works on a plain string
            // and highlighting splits it into styled runs.
            const std::string cut = view::truncate_to_width(entry.query, term::saturating_sub(w, 4), look);
            extend_list_rows(lines[0].runs, view::highlighted_query(cut, entry.ask), selected);
            lines.push_back(
                TextLine{{{"    ", {}}, {view::truncate_to_width(preview, text_width, look), muted}}, {}, {}});
        } else {
            // On one line the query gets at most three fifths of the text width, and never less
            // than a cap of 4. With `w` at 80 the text width is 77 and the cap 46; a query 20
            // columns wide takes only 20.
            std::size_t cap = text_width * 3 / 5;
            if (cap < 5) cap = 4;
            const std::size_t query_width = std::min(term::display_width(entry.query), cap);
            const std::string cut = view::truncate_to_width(entry.query, query_width, look);
            extend_list_rows(lines[0].runs, view::highlighted_query(cut, entry.ask), selected);
            // The first comparison keeps the unsigned subtraction from wrapping; the second leaves
            // out a preview that would get 5 columns or fewer. In the example above, 77 - 22
            // leaves 55 columns for it.
            if (!preview.empty() && text_width > query_width + 2 && text_width - (query_width + 2) > 5) {
                lines[0].runs.push_back({"  ", {}});
                lines[0].runs.push_back(
                    {view::truncate_to_width(preview, text_width - (query_width + 2), look), muted});
            }
        }
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto y = to16(std::size_t{row} + i);
            if (y >= rect.bottom()) break;
            buffer.set_line(rect.x, y, lines[i], w);
        }
        // The region spans the full width and is cut at the bottom edge, so a half-shown row does
        // not take clicks below the list.
        app.add_click_region(click::Entry{index},
                             Rect(rect.x, row, rect.width, std::min<std::uint16_t>(r, rect.bottom() - row)));
    }
    if (bar) {
        // The bar's range is the largest possible `top`: 10 entries in 4 rows give 6.
        term::Scrollbar scrollbar{look.unicode ? "\u2503" : "#", view::rule_style(view::Rule::emphasis, look),
                                  visible.size() - rows, top};
        scrollbar.render(buffer, Rect(static_cast<std::uint16_t>(rect.right() - 1), rect.y, 1, rect.height));
    }
}

namespace pages {

// The title is laid out for at most 78 columns, however wide the area is.
void draw_history_page(term::Buffer& buffer, App& app, const Rect& area, const view::Appearance& look) {
    view::HistoryHeader header = view::draw_history_header(app, std::min<std::uint16_t>(area.width, 78), look);
    const Rect n = view::popup(buffer, app, area, header.left, std::move(header.right), look);
    TextLine search;
    if (!app.search.empty()) {
        search.runs.push_back({"/ ", view::rule_style(view::Rule::emphasis, look).adding(term::Modifier::bold)});
        search.runs.push_back({app.search, TextStyle{}.adding(term::Modifier::bold)});
    } else {
        search.runs.push_back({"/ " + render_text_to_string(Text::message("tui-filter-hint")),
                               view::rule_style(view::Rule::muted, look)});
    }
    if (n.height > 1 && n.width > 3)
        buffer.set_line(term::saturating_add(n.x, 2), term::saturating_add(n.y, 1), search,
                        term::saturating_sub(n.width, 3));
    // The search line is on the second line of the popup and the list begins on the fourth. The
    // saturating subtraction gives a height of zero in a popup too short for any row.
    const Rect rows(n.x, term::saturating_add(n.y, 3), n.width, term::saturating_sub(n.height, 3));
    app.add_click_region(click::Area{click::Area::Kind::list}, rows);
    draw_history_list(buffer, app, rows, 2, look);
}

}  // namespace pages
}  // namespace tessarin::tui

/*
 * Filters, navigates and draws a list of past queries. `entries` is stored oldest first, while
 * rows on screen follow `visible_entries`, which rebuilds the newest-first list of matching
 * indices on each call, so there is no cached order to refresh when the search changes. Keys and
 * presses ask the `Workbench` to show an entry rather than assigning `shown` here. The drawing
 * settles `list_scroll`, following the selection until the wheel turns `follow_selection` off, and
 * registers click regions that carry entry indices, not row numbers.
 */
#include "src/tui/query_list.hpp"

#include <utf8proc.h>

#include <algorithm>

#include "l10n/render.hpp"
#include "platform/utf8_text.hpp"
#include "src/tui/app.hpp"
#include "src/ui/highlight.hpp"
#include "term/paragraph.hpp"
#include "term/scrollbar.hpp"
#include "term/width.hpp"

namespace tessarin::tui {

namespace {

using term::KeyCode;
using term::Rect;
using term::TextLine;
using term::TextRun;
using term::TextStyle;

constexpr long PAGE_STEP = 8;
// Home and End are just very large steps that `move_selection` clamps to the list. The size is
// bounded so that adding a position still fits a 32-bit `long`; End uses one less for the same
// reason.
constexpr long FAR_STEP = 1L << 30;
constexpr int WHEEL_ROWS = 3;

// The list title's button needs this many columns beside the count.
constexpr std::uint16_t CLEAR_BUTTON_WIDTH = 34;

// Each code point lowered on its own, whatever the locale says; bytes that
// are not UTF-8 stay as they are.
std::string fold_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto c = platform::decode_utf8(text, pos);
        if (!c) {
            out.push_back(text[start]);
            // Restarts one byte after `start`, wherever the failed decode left `pos`, so the loop
            // always advances and a broken sequence is copied byte by byte.
            pos = start + 1;
            continue;
        }
        char bytes[4];
        const auto lowered = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(*c)));
        out.append(bytes, platform::encode_utf8(lowered, bytes));
    }
    return out;
}

// Saturates instead of wrapping: 70000 becomes 65535, which the callers see as below the bottom
// edge, where a plain cast would give row 4464.
std::uint16_t to16(std::size_t n) { return static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF)); }

// Keeps a preview on one row. Replacing bytes is enough, because in UTF-8 the newline byte does
// not occur inside a longer sequence.
std::string one_line(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

TextStyle mark_style(const view::Appearance& look) {
    TextStyle style = view::rule_style(view::Rule::emphasis, look).adding(term::Modifier::bold);
    // Without colours the emphasis needs another sign, so the marker is also shown reversed.
    if (look.color_mode == ui::appearance::ColorMode::none) style = style.adding(term::Modifier::reversed);
    return style;
}

// The marker, the status glyph and the space after it.
std::vector<TextRun> row_head(const HistoryEntry& entry, bool selected, const view::Appearance& look) {
    std::vector<TextRun> runs;
    if (selected) {
        runs.push_back({look.unicode ? "\u203A " : "> ", mark_style(look)});
    } else {
        // As wide as the marker, so the glyphs line up whether or not a row is selected.
        runs.push_back({"  ", {}});
    }
    const auto [glyph, rule] = view::status_glyph(view::entry_status(entry), look);
    runs.push_back({std::string(glyph), view::rule_style(rule, look)});
    runs.push_back({" ", {}});
    return runs;
}

}  // namespace

// ---- the entries in view ------------------------------------------------------------

const HistoryEntry* QueryList::shown_entry() const {
    // An index past the end counts as nothing shown. The pointer returned below points into
    // `entries` and must not be kept across a change to that vector.
    if (!shown || *shown >= entries.size()) return nullptr;
    return &entries[*shown];
}

// An entry passes when the trimmed, case-folded search is a substring of its folded query or
// preview; a blank search lets all through. With three entries of which entry 1 does not match,
// the result is {2, 0}.
std::vector<std::size_t> QueryList::visible_entries() const {
    const std::string wanted = fold_case(platform::trim_white_space(search));
    std::vector<std::size_t> visible;
    // The test comes before the decrement, so the unsigned index runs from the last entry down to
    // 0 without wrapping, and an empty list never enters the loop.
    for (std::size_t i = entries.size(); i-- > 0;) {
        const HistoryEntry& entry = entries[i];
        if (wanted.empty() || fold_case(entry.query).find(wanted) != std::string::npos ||
            fold_case(entry.preview()).find(wanted) != std::string::npos)
            visible.push_back(i);
    }
    return visible;
}

// Turns an index into `entries` into a row position: with `shown` 0 and `visible` {2, 0} the
// result is 1. An entry hidden by the search has no position although it is still shown.
std::optional<std::size_t> QueryList::shown_position(const std::vector<std::size_t>& visible) const {
    if (!shown) return std::nullopt;
    const auto found = std::find(visible.begin(), visible.end(), *shown);
    if (found == visible.end()) return std::nullopt;
    return static_cast<std::size_t>(found - visible.begin());
}

// ---- keys and the wheel -------------------------------------------------------------

Action QueryList::history_key(Workbench& bench, term::KeyCode code, char32_t ch, bool ctrl, bool alt) {
    const bool plain = !ctrl && !alt;
    switch (code) {
        case KeyCode::left:
            if (plain) bench.focus_on(Focus::Line);
            return {};
        case KeyCode::right:
            // The answer takes the focus only when an entry is shown.
            if (plain && shown) bench.focus_on(Focus::Answer);
            return {};
        case KeyCode::tab:
        case KeyCode::back_tab:
            bench.cycle_focus(code == KeyCode::tab ? 1 : -1);
            return {};
        case KeyCode::insert:
        case KeyCode::function:
            return {};
        default:
            // This depends on the order of the `KeyCode` enumerators: a code declared after `esc`
            // stops here and does not reach `list_key` from the panel.
            if (code > KeyCode::esc) return {};
            return list_key(bench, code, ch, ctrl, alt);
    }
}

// Every path returns an empty `Action`; the effects come from the calls on `bench` and the changes
// to `search`.
Action QueryList::list_key(Workbench& bench, term::KeyCode code, char32_t ch, bool ctrl, bool alt) {
    switch (code) {
        case KeyCode::up:
            move_selection(bench, -1);
            break;
        case KeyCode::down:
            move_selection(bench, 1);
            break;
        case KeyCode::page_up:
            move_selection(bench, -PAGE_STEP);
            break;
        case KeyCode::page_down:
            move_selection(bench, PAGE_STEP);
            break;
        case KeyCode::home:
            move_selection(bench, -FAR_STEP);
            break;
        case KeyCode::end:
            move_selection(bench, FAR_STEP - 1);
            break;
        case KeyCode::enter: {
            // Enter does nothing while the search hides the selection. The check also guarantees
            // that `shown` holds a valid index for the next line.
            if (!shown_position(visible_entries())) break;
            bench.use_entry(*shown);
            bench.keep_line();
            bench.close_page();
            bench.focus_on(Focus::Line);
            break;
        }
        case KeyCode::delete_:
            bench.forget_selected();
            break;
        case KeyCode::backspace:
            if (!search.empty()) {
                // Steps back over UTF-8 continuation bytes so that a whole code point goes: for
                // "é" (C3 A9) `start` moves from A9 to C3 and both bytes are erased.
                std::size_t start = search.size() - 1;
                while (start > 0 && (static_cast<unsigned char>(search[start]) & 0xC0) == 0x80) --start;
                search.erase(start);
            }
            // Runs even when the search was already empty, so Backspace also brings a list
            // scrolled by the wheel back to its selection.
            reselect_visible(bench);
            break;
        case KeyCode::esc:
            // Esc works in two stages: the first press clears the search, and the next one leaves
            // the list.
            if (!search.empty()) {
                search.clear();
                reselect_visible(bench);
            } else {
                // Over the panel no page is open; over the list page it is this one.
                bench.close_page();
                bench.focus_on(Focus::Line);
            }
            break;
        case KeyCode::character:
            if (ctrl && !alt && (ch == U'd' || ch == U'D')) {
                bench.forget_selected();
            } else if (ctrl && !alt && (ch == U'k' || ch == U'K')) {
                bench.ask_to_forget_all();
            } else if (!ctrl && !alt) {
                // Characters held with Ctrl or Alt do not get here, so an unassigned combination
                // is dropped instead of being typed into the search.
                char bytes[4];
                search.append(bytes, platform::encode_utf8(ch, bytes));
                reselect_visible(bench);
            }
            break;
        default:
            break;
    }
    return {};
}

// Gives the entry of the first press, not the one under the second. If entry 5 is pressed, the
// rows move, and the same cell is pressed 300 ms later over entry 4, the result is 5. Exactly 400
// ms still counts.
std::optional<std::size_t> QueryList::second_press(std::optional<std::size_t> index, term::Position cell,
                                                   std::chrono::steady_clock::time_point now) const {
    if (!last_click || now - last_click->time > DOUBLE_PRESS) return std::nullopt;
    // An empty `index` never equals the stored one, so a press that is on no entry can match by
    // its cell alone.
    if (last_click->index != index && last_click->cell != cell) return std::nullopt;
    return last_click->index;
}

void QueryList::press_entry(Workbench& bench, std::size_t index, term::Position cell,
                            std::chrono::steady_clock::time_point now) {
    if (const auto first = second_press(index, cell, now)) {
        // Forgotten at once, so that a third quick press starts a new pair instead of counting as
        // another double press.
        last_click.reset();
        // The index dates from the first press, and the list may have become shorter since then.
        if (*first < entries.size()) {
            bench.use_entry(*first);
            bench.keep_line();
            bench.close_page();
            bench.focus_on(Focus::Line);
        }
    } else {
        // A press that is too late or elsewhere becomes the first of a new pair.
        last_click = EntryPress{now, index, cell};
        bench.use_entry(index);
    }
}

// With no selection among the visible entries, any step lands on the newest one. Otherwise the sum
// is clamped: from position 3 of 5, a page down gives 11, held to 4. Signed arithmetic is needed
// because steps up can go below zero.
void QueryList::move_selection(Workbench& bench, long step) {
    const auto visible = visible_entries();
    if (visible.empty()) return;
    std::size_t target = 0;
    if (const auto at = shown_position(visible)) {
        const long last = static_cast<long>(visible.size()) - 1;
        target = static_cast<std::size_t>(std::clamp(static_cast<long>(*at) + step, 0L, last));
    }
    bench.use_entry(visible[target]);
}

// A selection that still matches stays; otherwise the newest match is shown. With no match at all
// the shown entry is left alone. Following is turned on in each case, since the filter may have
// moved the selected row.
void QueryList::reselect_visible(Workbench& bench) {
    const auto visible = visible_entries();
    if (!shown_position(visible) && !visible.empty()) bench.use_entry(visible.front());
    follow_selection = true;
}

void QueryList::wheel(int delta) {
    // Only the lower end is held here: from row 2, one notch up gives -1 and then 0. The upper end
    // depends on the height of the list, so `draw_history_list` applies it.
    const long next = static_cast<long>(list_scroll) + long{delta} * WHEEL_ROWS;
    list_scroll = static_cast<std::size_t>(std::max(next, 0L));
    follow_selection = false;
}

// ---- drawing ----------------------------------------------------------------------

namespace view {

std::vector<TextRun> highlighted_query(std::string_view text, bool ask) {
    // An ask gets a single unstyled run, bypassing the query highlighter.
    if (ask) return {TextRun{std::string(text), {}}};
    return ui::highlight::highlight(text);
}

protocol::Status entry_status(const HistoryEntry& entry) {
    using protocol::Status;
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&entry.outcome.value))
        return answer->response ? answer->response->status : Status::unknown;
    if (std::holds_alternative<EntryOutcome::Failed>(entry.outcome.value)) return Status::error;
    if (const auto* stored = std::get_if<EntryOutcome::Stored>(&entry.outcome.value)) return stored->status;
    // `std::get` throws for any alternative not tested above, so a new kind of outcome needs its
    // own branch before this line.
    const auto& running = std::get<EntryOutcome::Ask>(entry.outcome.value);
    // An ask that is still running shows as solved. Once it has finished, an error takes
    // precedence over a response, and a result without a response counts as solved too.
    if (!running.outcome) return Status::solved;
    if (running.outcome->error) return Status::error;
    if (const auto* response = ask::result_response(*running.outcome)) return response->status;
    return Status::solved;
}

}  // namespace view

void extend_list_rows(std::vector<TextRun>& row, std::vector<TextRun> spans, bool selected) {
    for (TextRun& span : spans) {
        // Bold is added to each run's own style, so the query's highlighting remains.
        if (selected) span.style = span.style.adding(term::Modifier::bold);
        row.push_back(std::move(span));
    }
}

view::HistoryHeader QueryList::draw_history_header(std::uint16_t width, const view::Appearance& look) const {
    using view::RowItem;
    view::HistoryHeader header;
    const TextStyle muted = view::rule_style(view::Rule::muted, look);
    header.left.push_back(
        RowItem{TextRun{render_text_to_string(Text::message("tui-title-history")) + " ", muted}, std::nullopt});
    if (!search.empty()) {
        header.left.push_back(
            RowItem{TextRun{render_text_to_string(Text::message("tui-filter").arg("text", search)) + " ",
                            view::rule_style(view::Rule::emphasis, look)},
                    std::nullopt});
    }
    if (!entries.empty()) {
        // Counts the whole history, not the matches, so the number stays the same while the search
        // narrows the list.
        header.right.push_back(RowItem{TextRun{" " + std::to_string(entries.size()) + " ", muted}, std::nullopt});
        if (width >= CLEAR_BUTTON_WIDTH) {
            header.right.push_back(RowItem{TextRun{" " + render_text_to_string(Text::message("tui-clear")) + " ",
                                                   muted.adding(term::Modifier::underlined)},
                                           ClickTarget{click::ForgetHistory{}}});
        }
    }
    return header;
}

void QueryList::draw_history_list(term::Buffer& buffer, App& app, const Rect& rect, std::uint16_t row_height,
                                  const view::Appearance& look) {
    if (rect.empty()) return;
    const std::uint16_t r = row_height == 2 ? 2 : 1;
    const std::vector<std::size_t> visible = visible_entries();
    const TextStyle muted = view::rule_style(view::Rule::muted, look);
    if (visible.empty()) {
        const Text text = Text::message(search.empty() ? l10n::StaticStr("tui-history-empty")
                                                       : l10n::StaticStr("tui-history-no-match"));
        term::Paragraph message{
            {TextLine{{{render_text_to_string(text), muted}}, {}, {}}}, term::Alignment::left, true};
        message.render(buffer, rect.inset({.left = 2, .right = 1}));
        return;
    }

    // At least one row is drawn, even when the rectangle is too low for a full two-line entry. A
    // height of 7 with two-line rows gives 3 and leaves the last line blank.
    const std::size_t rows = rect.height / r >= 2 ? rect.height / r : 1;
    // With fewer entries than rows the window starts at the first; a scroll
    // left over from a longer list must not push it past the end.
    std::size_t top = std::min(list_scroll, visible.size() > rows ? visible.size() - rows : 0);
    // Moves the window no further than needed to include the selection: with 5 rows, `top` 0 and
    // the selection at 7, `top` becomes 3 and rows 3 to 7 are drawn.
    if (follow_selection && shown) {
        const auto found = std::find(visible.begin(), visible.end(), *shown);
        if (found != visible.end()) {
            const auto p = static_cast<std::size_t>(found - visible.begin());
            if (p < top) top = p;
            if (p >= top + rows) top = p - rows + 1;
        }
    }
    // Stored back so that the next wheel notch starts from the window really drawn, not from a
    // value beyond the end.
    list_scroll = top;

    const bool bar = visible.size() > rows;
    // The scrollbar takes the last column from the text; the click regions below keep the full
    // width.
    const std::uint16_t w = bar ? static_cast<std::uint16_t>(rect.width - 1) : rect.width;
    // What the marker, the glyph and the space leave of a row.
    const std::size_t text_width = term::saturating_sub(w, 4);
    for (std::size_t k = 0; k < rows && top + k < visible.size(); ++k) {
        const std::size_t index = visible[top + k];
        const HistoryEntry& entry = entries[index];
        const bool selected = shown == index;
        const auto row = to16(std::size_t{rect.y} + k * r);
        if (row >= rect.bottom()) break;
        const std::string preview = one_line(entry.preview());

        std::vector<TextLine> lines(1);
        lines[0].runs = row_head(entry, selected, look);
        if (r == 2) {
            const std::string cut = view::truncate_to_width(entry.query, text_width, look);
            extend_list_rows(lines[0].runs, view::highlighted_query(cut, entry.ask), selected);
            lines.push_back(
                TextLine{{{"    ", {}}, {view::truncate_to_width(preview, text_width, look), muted}}, {}, {}});
        } else {
            // The query gets at most three fifths of the row, with a floor of 4 columns, and a
            // shorter query leaves its unused share to the preview. With 50 columns the cap is 30;
            // a query of 12 then leaves 36 after the two-space gap.
            std::size_t cap = text_width * 3 / 5;
            if (cap < 5) cap = 4;
            const std::size_t query_width = std::min(term::display_width(entry.query), cap);
            const std::string cut = view::truncate_to_width(entry.query, query_width, look);
            extend_list_rows(lines[0].runs, view::highlighted_query(cut, entry.ask), selected);
            // The first comparison keeps the unsigned subtraction from wrapping; the second drops
            // the preview unless at least 6 columns remain for it.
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
        // The region carries the index into `entries`, so a press does not depend on the filtered
        // order. Its height is cut at the bottom edge, like the lines drawn.
        app.add_click_region(click::Entry{index},
                             Rect(rect.x, row, rect.width, std::min<std::uint16_t>(r, rect.bottom() - row)));
    }
    if (bar) {
        // The scroll range is the number of possible `top` values less one; it is above zero
        // because `bar` is set.
        term::Scrollbar scrollbar{look.unicode ? "\u2503" : "#", view::rule_style(view::Rule::emphasis, look),
                                  visible.size() - rows, top};
        scrollbar.render(buffer, Rect(static_cast<std::uint16_t>(rect.right() - 1), rect.y, 1, rect.height));
    }
}

void QueryList::draw_history_page(term::Buffer& buffer, App& app, const Rect& area, const view::Appearance& look) {
    view::HistoryHeader header = draw_history_header(std::min<std::uint16_t>(area.width, 78), look);
    const Rect n = view::popup(buffer, app.click_regions, area, header.left, std::move(header.right), look);
    TextLine line;
    if (!search.empty()) {
        line.runs.push_back({"/ ", view::rule_style(view::Rule::emphasis, look).adding(term::Modifier::bold)});
        line.runs.push_back({search, TextStyle{}.adding(term::Modifier::bold)});
    } else {
        line.runs.push_back({"/ " + render_text_to_string(Text::message("tui-filter-hint")),
                             view::rule_style(view::Rule::muted, look)});
    }
    // The insets take 3 columns and 1 row, so a smaller popup has no cell left for the search
    // line.
    if (n.height > 1 && n.width > 3) {
        const Rect at = n.inset({.left = 2, .top = 1, .right = 1});
        buffer.set_line(at.x, at.y, line, at.width);
    }
    // The search line sits on the second row, with a blank row above and below it, so the entries
    // start on the fourth.
    const Rect rows = n.inset({.top = 3});
    // Covers the whole list, including the space below the last entry; the regions of the single
    // rows are added afterwards and overlap it.
    app.add_click_region(click::Area{click::Area::Kind::list}, rows);
    draw_history_list(buffer, app, rows, 2, look);
}

}  // namespace tessarin::tui

/*
 * Draws the answer pane, with a title row of tabs and chips above a scrollable body, and turns
 * keys into tab changes, scrolling, focus moves or a copy action. A draw asks body_rows for the
 * entry's lines wrapped to the body's width, derives the scroll mark from their number, then
 * paints title and rows. Two per-thread caches stand behind body_rows: one for a query answer's
 * Result and Steps tabs, one for an ask's Result tab, which grows while its text streams in.
 * Drawing also stores the furthest scroll position in the view, and the key handling clamps to
 * that value, so scrolling works against the body drawn last.
 */
#include "src/tui/answer_view.hpp"

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>

#include "platform/utf8_text.hpp"
#include "l10n/render.hpp"
#include "src/tui/answer_tabs.hpp"
#include "src/tui/app.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/highlight.hpp"
#include "src/ui/lines.hpp"
#include "src/ui/notices.hpp"
#include "term/scrollbar.hpp"
#include "term/width.hpp"

namespace tessarin::tui {

namespace view {
namespace {

using protocol::Status;
using term::Modifier;
using term::Modifiers;
using term::Rect;
using term::saturating_add;
using term::saturating_sub;
using term::TextLine;
using term::TextRun;
using term::TextStyle;

// Cells that must stay free beside the four full labels before tab_items keeps them all. The sum
// it is added to leaves out the gaps between tabs, so those come out of this allowance too.
constexpr std::uint16_t FULL_LABELS_SPARE = 21;

// Laid over the rule, the selected tab's underline sheds the rule's colour
// and dimming: bold, in the terminal's own colour.
TextStyle unfocused_underline() {
    TextStyle style = TextStyle{}.with_fg(term::TermColor{}).adding(Modifier::bold);
    style.sub = Modifiers(Modifier::dim);
    return style;
}
// Empty cells between two tabs. Click regions reach one cell past a label on both sides, so a gap
// of 3 keeps neighbours apart: a label ending before column 10 claims column 10, the next starts
// at 13 and claims from 12, and column 11 belongs to neither.
constexpr std::uint16_t TAB_GAP = 3;

std::uint16_t width_of(std::string_view text) { return clamp16(term::display_width(text)); }

const HistoryEntry* shown_entry(const App& app) { return app.list.shown_entry(); }

// One line may give several rows, so scroll positions and row counts in this code are counted in
// wrapped rows, not in lines.
std::vector<TextLine> wrap_all(std::span<const TextLine> lines, std::uint16_t width) {
    std::vector<TextLine> rows;
    for (const TextLine& line : lines) {
        for (TextLine& row : ui::canvas::wrap_cells(line, width)) rows.push_back(std::move(row));
    }
    return rows;
}

// The first row shown when the body is scrolled to its end: 30 rows in a height of 10 give 20, and
// rows that fit give 0. The comparison comes first because the unsigned subtraction would wrap.
std::uint16_t max_scroll(std::size_t rows, std::uint16_t height) { return clamp16(rows > height ? rows - height : 0); }

// Draws rows already wrapped to `area`'s width.
void draw_rows(term::Frame& frame, AnswerView& view, const std::vector<TextLine>& rows, const Rect& area,
               const Appearance& look) {
    // Stored before the early return, so that the key handling has a limit that fits these rows
    // even when the area has no room to draw.
    const std::uint16_t most = max_scroll(rows.size(), area.height);
    view.scroll_max = most;
    if (area.empty()) return;
    // The stored scroll may exceed the limit after the body got shorter or the pane taller. It is
    // clamped for this drawing and left as it is in the view: with 30 rows, a height of 10 and a
    // scroll of 25, rows 20 to 29 appear.
    const std::uint16_t first = std::min(view.scroll, most);
    for (std::uint16_t i = 0; i < area.height && std::size_t{first} + i < rows.size(); ++i)
        frame.buffer.set_line(area.x, saturating_add(area.y, i), rows[first + i], area.width);
    // The bar stands in the column just right of the area, so the caller has to leave that column
    // free; draw_answer does so with its right inset of 1. The check against the frame skips the
    // bar where that column lies outside it.
    const std::uint16_t bar = area.right();
    if (rows.size() > area.height && bar < frame.area().right() && bar >= frame.area().x) {
        const term::Scrollbar scrollbar{look.unicode ? "\u2503" : "#", rule_style(Rule::emphasis, look), most, first};
        scrollbar.render(frame.buffer, Rect(bar, area.y, 1, area.height));
    }
}

// The scroll mark's message, none when everything fits.
std::optional<std::string_view> scroll_mark(std::uint16_t most, std::uint16_t scroll) {
    // Takes the scroll as stored, not clamped: a value at or past the limit counts as the end and
    // gives the upward mark.
    if (most == 0) return std::nullopt;
    if (scroll == 0) return "tui-scroll-down";
    if (scroll < most) return "tui-scroll-both";
    return "tui-scroll-up";
}

RowItem padded(std::string text, TextStyle style, std::optional<ClickTarget> target = std::nullopt) {
    return RowItem{TextRun{" " + std::move(text) + " ", style}, target};
}

// The status the chip shows; none for a failure, an ask that has nothing back
// yet, or a solved answer.
std::optional<Status> chip_status(const HistoryEntry& entry) {
    std::optional<Status> status;
    const auto& value = entry.outcome.value;
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&value)) {
        // An answer that carries no response still gets a chip, with the status unknown.
        status = answer->response ? answer->response->status : Status::unknown;
    } else if (const auto* stored = std::get_if<EntryOutcome::Stored>(&value)) {
        status = stored->status;
    } else if (const auto* running = std::get_if<EntryOutcome::Ask>(&value)) {
        if (running->outcome) {
            // The error is tested first, so an ask that failed shows the error status even if an
            // earlier query of it had returned a response.
            if (running->outcome->error) {
                status = Status::error;
            } else if (const auto* response = ask::result_response(*running->outcome)) {
                status = response->status;
            }
        }
    }
    if (status == Status::solved) return std::nullopt;
    return status;
}

std::vector<RowItem> chips(const HistoryEntry& entry, const Appearance& look) {
    std::vector<RowItem> items;
    // The order matters: draw_title drops chips from the back until the rest fit, so the copy chip
    // goes first and the status chip stays longest.
    if (const auto status = chip_status(entry)) {
        const auto [glyph, rule] = status_glyph(*status, look);
        items.push_back(padded(std::string(glyph) + " " + std::string(protocol::Enum<Status>::name(*status)),
                               rule_style(rule, look)));
    }
    if (entry.from_saved) {
        const std::uint64_t now = unix_now();
        // Guards against a clock that was set back: when the entry's time lies ahead of now, the
        // unsigned difference would wrap to a huge age, so the age is 0 instead.
        const std::string age = ui::ago_text(now > entry.at ? now - entry.at : 0);
        items.push_back(padded(render_text_to_string(Text::message("tui-saved-chip").arg("age", age)),
                               rule_style(Rule::muted, look)));
    }
    items.push_back(
        padded(render_message_id("tui-copy"), rule_style(Rule::emphasis, look), ClickTarget{click::Copy{}}));
    return items;
}

// A tab as laid out in the title. One without a target cannot be clicked, and it alone takes its
// rule style from `underline`; for a clickable tab draw_title picks the style by focus.
struct TabItem {
    std::vector<TextRun> label{};
    std::optional<ClickTarget> target{};
    bool selected = false;
    TextStyle underline{};
};

std::uint16_t label_width(const std::vector<TextRun>& label) {
    std::uint16_t total = 0;
    for (const TextRun& run : label) total = saturating_add(total, width_of(run.text));
    return total;
}

std::vector<TabItem> tab_items(const App& app, const HistoryEntry& entry, std::uint16_t room, bool one_row,
                               const Appearance& look) {
    // A failed entry has a single error tab, always selected and without a click target, whatever
    // tab the view holds.
    if (std::holds_alternative<EntryOutcome::Failed>(entry.outcome.value)) {
        const TextStyle style = rule_style(Rule::error, look).adding(Modifier::bold);
        return {TabItem{{TextRun{render_message_id("tui-tab-error"), style}}, std::nullopt, true, style}};
    }
    const TextStyle muted = rule_style(Rule::muted, look);
    std::vector<TabItem> items;
    std::size_t full = 0;
    for (std::uint8_t i = 0; i < 4; ++i) {
        const auto tab = static_cast<AnswerTab>(i);
        TextStyle title_style{};
        // With a single title row there is no rule below on which to mark the selected tab, so its
        // title carries the underline itself.
        if (tab == app.answer.tab) {
            title_style =
                title_style.adding(one_row ? Modifier::bold | Modifier::underlined : Modifiers(Modifier::bold));
        } else if (tab == AnswerTab::Steps && second_tab_empty(entry)) {
            title_style = muted;
        }
        TabItem item{
            {TextRun{std::to_string(i + 1), muted}, TextRun{" ", {}}, TextRun{tab_titles(entry.ask, tab), title_style}},
            ClickTarget{click::Tab{i}},
            tab == app.answer.tab,
            {}};
        full += label_width(item.label);
        items.push_back(std::move(item));
    }
    // In a narrow title the unselected tabs keep just their first run, the number, and stay
    // clickable. If the full labels take 40 cells, a room of 61 keeps them and a room of 60
    // shortens them.
    if (room < full + FULL_LABELS_SPARE) {
        for (TabItem& item : items)
            if (!item.selected) item.label.resize(1);
    }
    return items;
}

void draw_title(term::Frame& frame, App& app, const HistoryEntry& entry, const Rect& area, std::uint16_t title_rows,
                std::optional<std::string_view> mark, const Appearance& look) {
    term::Buffer& buffer = frame.buffer;
    const std::uint16_t start = saturating_add(area.x, 2);
    const std::uint16_t right = area.right();
    const std::uint16_t room = saturating_sub(right, start);
    const std::vector<TabItem> tabs = tab_items(app, entry, room, title_rows == 1, look);

    std::uint16_t column = start;
    std::uint16_t end = start;
    // Points into `tabs`, which is const and lives to the end of this function, so the pointer
    // stays good until the underline is drawn.
    std::optional<std::pair<std::uint16_t, const TabItem*>> selected;
    for (const TabItem& tab : tabs) {
        const std::uint16_t width = label_width(tab.label);
        // The sum is taken in a wider type, since 16 bits could wrap and let a tab through. The
        // first tab that does not fit ends the row, and `end` stays behind the last one drawn.
        if (unsigned{column} + width > right) break;
        buffer.set_line(column, area.y, TextLine{tab.label, {}, {}}, width);
        if (tab.target) {
            // The region is a cell wider than the label on both sides, but is kept between the
            // first tab's column and the right edge.
            const std::uint16_t from = std::max(start, saturating_sub(column, 1));
            const std::uint16_t to = std::min(right, saturating_add(saturating_add(column, width), 1));
            app.add_click_region(*tab.target, Rect(from, area.y, saturating_sub(to, from), 1));
        }
        if (tab.selected) selected = std::pair{column, &tab};
        end = saturating_add(column, width);
        column = saturating_add(end, TAB_GAP);
    }

    const Rect rest(end, area.y, saturating_sub(right, end), 1);
    std::vector<RowItem> items;
    // The scroll mark normally stands on the rule row. With one title row it takes the place of
    // the chips, which come back once the body fits without scrolling.
    if (title_rows == 1 && mark) {
        items.push_back(padded(render_message_id(*mark), rule_style(Rule::muted, look)));
    } else {
        items = chips(entry, look);
        while (!items.empty() && items_width(items) > saturating_sub(rest.width, 2)) items.pop_back();
    }
    draw_clickable_row(buffer, app.click_regions, rest, items, true, look);

    if (title_rows < 2) return;
    const std::uint16_t rule_row = saturating_add(area.y, 1);
    const std::string_view glyph = heading_rule_glyph(look);
    std::string rule;
    for (std::uint16_t i = 0; i < room; ++i) rule.append(glyph);
    buffer.set_string(start, rule_row, rule, rule_style(Rule::separator, look), room);
    // Drawn after the separator rule and before the mark, since each overwrites what lies below it
    // on the same row. Nothing is selected here when the selected tab did not fit.
    if (selected) {
        const auto& [at, tab] = *selected;
        const std::uint16_t width = label_width(tab->label);
        TextStyle style = tab->underline;
        if (tab->target) style = app.focus == Focus::Answer ? rule_style(Rule::emphasis, look) : unfocused_underline();
        std::string line;
        for (std::uint16_t i = 0; i < width; ++i) line.append(look.unicode ? "\u2501" : "=");
        buffer.set_string(at, rule_row, line, style, width);
    }
    if (mark) {
        draw_clickable_row(buffer, app.click_regions, Rect(area.x, rule_row, area.width, 1),
                           {padded(render_message_id(*mark), rule_style(Rule::muted, look))}, true, look);
    }
}

// A query answer's Result and Steps tabs cost a full rich card each; they
// never change once the answer is in, so the last one built is kept with
// its rows at the width they were wrapped to. Everything the lines depend
// on is in the key; the answer's service id guards against a new answer
// that took the old one's address.
struct BodyKey {
    const protocol::QueryResponse* response = nullptr;
    std::string id{};
    std::string query{};
    std::optional<std::string> notice{};
    QueryOptions options{};
    bool from_saved = false;
    AnswerTab tab = AnswerTab::Result;
    std::uint16_t width = 0;
    bool show_query = false;
    Appearance look{};
    Appearance process_look{};

    // Compares every field, so whatever else tab_body comes to depend on must be added as a field,
    // or an outdated body would be shown.
    bool operator==(const BodyKey&) const = default;
};

// Holds one body at a time. `lines` belong to `key` and lack the blank lines of the density
// setting; `rows` include them and are valid only while `rows_width` is set.
struct BodyCache {
    std::optional<BodyKey> key{};
    std::vector<TextLine> lines{};
    std::optional<std::uint16_t> rows_width{};
    std::vector<TextLine> rows{};
};

BodyCache& body_cache() {
    thread_local BodyCache cache;
    return cache;
}

// None means that the body is not cached: the TeX and Details tabs, asks, stored entries,
// failures, and an answer without a response.
std::optional<BodyKey> body_key(const App& app, const HistoryEntry& entry, std::uint16_t width, bool show_query,
                                const Appearance& look) {
    if (app.answer.tab != AnswerTab::Result && app.answer.tab != AnswerTab::Steps) return std::nullopt;
    const auto* answer = std::get_if<EntryOutcome::Answer>(&entry.outcome.value);
    if (answer == nullptr || !answer->response) return std::nullopt;
    return BodyKey{answer->response.get(),
                   answer->response->id,
                   entry.query,
                   entry.notice,
                   entry.options,
                   entry.from_saved,
                   app.answer.tab,
                   width,
                   show_query,
                   look,
                   ui::appearance::appearance()};
}

std::vector<TextLine> entry_lines(const App& app, const HistoryEntry& entry, std::uint16_t width,
                                  const Appearance& look) {
    // The query is left out of the body while the input line holds the same text, apart from white
    // space at its ends. Typing can therefore change the body, which is why this flag is part of
    // the key.
    const bool show_query = platform::trim_white_space(app.input.line) != platform::trim_white_space(entry.query);
    auto key = body_key(app, entry, width, show_query, look);
    if (!key) return tab_body(entry, app.answer.tab, width, show_query, look, app.secret);
    BodyCache& cache = body_cache();
    if (cache.key != key) {
        cache.lines = tab_body(entry, app.answer.tab, width, show_query, look, app.secret);
        cache.key = std::move(key);
        // The old rows belong to the old lines. Clearing the width makes body_rows wrap again,
        // even at an unchanged width.
        cache.rows_width.reset();
        cache.rows.clear();
    }
    return cache.lines;
}

std::size_t density_blanks(const Appearance& look) {
    switch (look.settings.density) {
        case ui::appearance::Density::compact:
            return 0;
        case ui::appearance::Density::comfortable:
            return 1;
        case ui::appearance::Density::spacious:
            return 2;
    }
    // Reached only for a value outside the enumeration, which then counts as compact.
    return 0;
}

// An ask's Result tab grows with every piece of its stream, and a frame
// follows many of them: the lines of its text that are complete are cleaned,
// converted and wrapped once and kept, so that a frame builds only the lines
// that came since, the unfinished last one and what follows the text.
struct AskRowsKey {
    // Serves as an identity and is compared by address, never followed. The check of `source` in
    // ask_rows covers the text behind it.
    const ask::AskOutcome* outcome = nullptr;
    std::string query{};
    std::uint16_t width = 0;
    bool show_query = false;
    // The key holds the address and length of the secret, not a copy of its characters.
    const char* secret = nullptr;
    std::size_t secret_size = 0;
    Appearance look{};
    Appearance process_look{};

    bool operator==(const AskRowsKey&) const = default;
};

// The first `kept` rows last from frame to frame. What stands after them, the unsettled text and
// the tail, is cut off and appended anew on each call of ask_rows.
struct AskRowsCache {
    std::optional<AskRowsKey> key{};
    /// The text up to `settled` as it was shown, to see that it still stands.
    std::string source{};
    /// The blank rows, the question's and the settled text's.
    std::size_t kept = 0;
    bool has_text = false;
    bool head = false;
    std::vector<TextLine> rows{};
    /// The rows of the text after `settled`, built for its end and cut flag:
    /// the frame sizes the answer by them and then draws them.
    std::optional<std::tuple<std::size_t, std::size_t, bool>> rest_for{};
    std::vector<TextLine> rest_rows{};
    bool rest_text = false;
};

AskRowsCache& ask_rows_cache() {
    thread_local AskRowsCache cache;
    return cache;
}

void append_wrapped(std::vector<TextLine>& rows, const std::vector<TextLine>& lines, std::uint16_t width) {
    for (const TextLine& line : lines) {
        for (TextLine& row : ui::canvas::wrap_cells(line, width)) rows.push_back(std::move(row));
    }
}

const std::vector<TextLine>& ask_rows(const App& app, const HistoryEntry& entry, const ask::AskOutcome& outcome,
                                      std::uint16_t width, bool show_query, const Appearance& look);

// The body's rows at `width`: the cached rows when the body is the cached one.
const std::vector<TextLine>& body_rows(const App& app, std::uint16_t width, const Appearance& look,
                                       std::vector<TextLine>& scratch) {
    // The result refers either to a cache or to `scratch`, so the caller must keep `scratch` alive
    // and must not ask for another body while it still uses the rows.
    const HistoryEntry* entry = shown_entry(app);
    const bool show_query =
        entry != nullptr && platform::trim_white_space(app.input.line) != platform::trim_white_space(entry->query);
    if (entry != nullptr && app.answer.tab == AnswerTab::Result) {
        const auto* running = std::get_if<EntryOutcome::Ask>(&entry->outcome.value);
        if (running != nullptr && running->outcome)
            return ask_rows(app, *entry, *running->outcome, width, show_query, look);
    }
    // Bodies without a key, and the welcome text shown when there is no entry, are built on every
    // call. answer_lines has already put the density's blank lines on top.
    if (entry == nullptr || !body_key(app, *entry, width, show_query, look)) {
        scratch = wrap_all(answer_lines(app, width, look), width);
        return scratch;
    }
    (void)entry_lines(app, *entry, width, look);
    // The call above is made for its effect alone: it brings the cached lines up to date, and its
    // returned copy is dropped.
    BodyCache& cache = body_cache();
    // The frame counts the rows and then draws them, so a second call at the same width finds them
    // wrapped. The blank lines are added here because the cached lines do not have them.
    if (cache.rows_width != width) {
        std::vector<TextLine> lines(density_blanks(look), TextLine{});
        lines.insert(lines.end(), cache.lines.begin(), cache.lines.end());
        cache.rows = wrap_all(lines, width);
        cache.rows_width = width;
    }
    return cache.rows;
}

const std::vector<TextLine>& ask_rows(const App& app, const HistoryEntry& entry, const ask::AskOutcome& outcome,
                                      std::uint16_t width, bool show_query, const Appearance& look) {
    // Works in three parts: rows settled in earlier calls are kept, newly completed lines are
    // settled, and the unfinished rest and the tail are put behind them.
    AskRowsCache& cache = ask_rows_cache();
    AskRowsKey key{&outcome,          entry.query,       width, show_query,
                   app.secret.data(), app.secret.size(), look,  ui::appearance::appearance()};
    const std::string_view all = outcome.text;
    // The text only grows while the ask runs; once it ends it is masked
    // whole, and a text that changed is built again.
    if (cache.key != key || all.size() < cache.source.size() || all.substr(0, cache.source.size()) != cache.source) {
        cache = AskRowsCache{};
        cache.key = std::move(key);
        append_wrapped(cache.rows, std::vector<TextLine>(density_blanks(look), TextLine{}), width);
        const std::vector<TextLine> head = ask_head_lines(entry, show_query, look);
        cache.head = !head.empty();
        append_wrapped(cache.rows, head, width);
        cache.kept = cache.rows.size();
    }
    // Removes the rest and the tail that the previous call appended, so that newly settled rows
    // follow directly on the settled ones.
    cache.rows.resize(cache.kept);

    const std::string_view text = platform::trim_white_space(all);
    // Offsets count in `all`, not in the trimmed text. The settled part wins once there is one;
    // before that, the text starts after its leading white space.
    const std::size_t start = std::max(cache.source.size(), static_cast<std::size_t>(text.data() - all.data()));
    const std::size_t end = static_cast<std::size_t>(text.data() - all.data()) + text.size();
    if (start < end) {
        // Complete lines settle; white space after the last of them waits,
        // since the end of the text is trimmed.
        const std::size_t last_feed = all.rfind('\n', end - 1);
        if (last_feed != std::string_view::npos && last_feed >= start) {
            bool settled = false;
            // The piece ends at a line feed, so it goes in without the cut flag, which is meant
            // for a piece whose end the stream may have cut.
            const std::vector<TextLine> lines =
                ask_text_lines(all.substr(start, last_feed + 1 - start), false, app.secret, look, &settled);
            // While display mathematics is open in the piece, nothing is kept: the lines are shown
            // as part of the rest, and a later call tries again with a longer piece.
            if (settled) {
                append_wrapped(cache.rows, lines, width);
                cache.kept = cache.rows.size();
                cache.has_text = cache.has_text || !lines.empty();
                // Appends from the old end of `source`, not from `start`, so that skipped leading
                // white space is included. `source` must stay an exact prefix of the text, as its
                // size is used as an offset: "\n\nab\ncd" settles 5 characters, not 3.
                cache.source.append(all.substr(cache.source.size(), last_feed + 1 - cache.source.size()));
            }
        }
    }
    const std::size_t from = std::max(cache.source.size(), start);
    // The finished flag is part of this key because the end of the stream changes how the same
    // characters are treated: the rest is then no longer taken as cut.
    const std::tuple<std::size_t, std::size_t, bool> rest_for{from, end, !outcome.finished};
    if (cache.rest_for != rest_for) {
        std::vector<TextLine> rest;
        if (from < end) rest = ask_text_lines(all.substr(from, end - from), !outcome.finished, app.secret, look);
        cache.rest_text = !rest.empty();
        cache.rest_rows.clear();
        append_wrapped(cache.rest_rows, rest, width);
        cache.rest_for = rest_for;
    }
    cache.rows.insert(cache.rows.end(), cache.rest_rows.begin(), cache.rest_rows.end());
    // Both parts count: the text may so far consist of an unfinished line alone, or be settled to
    // its end. The tail uses this to choose between the progress word and what follows an answer.
    const bool has_text = cache.has_text || cache.rest_text;
    std::vector<TextLine> tail;
    ask_tail_lines(entry, outcome, width, has_text, cache.head || has_text, look, tail);
    append_wrapped(cache.rows, tail, width);
    return cache.rows;
}

}  // namespace

std::size_t answer_row_count(const App& app, std::uint16_t width, const Appearance& look) {
    std::vector<TextLine> scratch;
    // Uses the same path as drawing, so the count matches the rows drawn at this width, and the
    // caches filled here serve the drawing.
    return body_rows(app, width, look, scratch).size();
}

std::vector<TextLine> answer_rows(const App& app, std::uint16_t width, const Appearance& look) {
    std::vector<TextLine> scratch;
    // The return copies the rows, so the result does not depend on the local `scratch` or on a
    // cache that a later call may rebuild.
    return body_rows(app, width, look, scratch);
}

std::vector<TextLine> answer_lines(const App& app, std::uint16_t width, const Appearance& look) {
    std::vector<TextLine> lines;
    if (const HistoryEntry* entry = shown_entry(app)) {
        lines.assign(density_blanks(look), TextLine{});
        for (TextLine& line : entry_lines(app, *entry, width, look)) lines.push_back(std::move(line));
        return lines;
    }
    const std::string welcome = render_message_id(app.input.mode == Mode::Ask ? "tui-welcome-ask" : "tui-welcome");
    for (std::string_view line : ui::lines::split_lines(welcome)) lines.push_back(example_lines(line));
    return lines;
}

TextLine example_lines(std::string_view line) {
    const std::string_view rest = platform::trim_white_space_start(line);
    // An example is a line indented by exactly two characters, with a parenthesis and no double
    // space further on: "  f(x)" is highlighted, while "  f(x)  text" is treated as an ordinary
    // result line.
    if (line.size() - rest.size() == 2 && rest.find('(') != std::string_view::npos &&
        rest.find("  ") == std::string_view::npos) {
        std::vector<TextRun> runs{TextRun{"  ", {}}};
        for (TextRun& run : ui::highlight::highlight(rest)) runs.push_back(std::move(run));
        return TextLine{std::move(runs), {}, {}};
    }
    return TextLine{ui::lines::result_line(line, false), {}, {}};
}

}  // namespace view

// ---- the view's own state and keys ------------------------------------------------------

void AnswerView::set_tab(AnswerTab next) {
    // Choosing the tab that is already open keeps the reader's place; a different tab starts at
    // its top.
    if (next != tab) scroll = 0;
    tab = next;
}

// The added 4 keeps the remainder from going negative: from Result a step of -1 gives (0 - 1 + 4)
// % 4 = 3, which is Details. This holds for steps down to -4.
void AnswerView::turn_tab(int step) { set_tab(static_cast<AnswerTab>((static_cast<int>(tab) + step + 4) % 4)); }

void AnswerView::scroll_by(int delta) {
    // Computed in int, so that a step above the top becomes negative and is clamped to 0 rather
    // than wrapping. With a limit of 35, a step of 8 from 30 stops at 35.
    scroll = static_cast<std::uint16_t>(std::clamp(int{scroll} + delta, 0, int{scroll_max}));
}

void AnswerView::reset() {
    tab = AnswerTab::Result;
    scroll = 0;
}

// An empty action means that the key was used up here. None means that it was not, and by then the
// focus has already moved to the input line.
std::optional<Action> AnswerView::answer_key(Workbench& bench, term::KeyCode code, char32_t ch, bool ctrl, bool alt) {
    using term::KeyCode;
    const bool plain = !ctrl && !alt;
    switch (code) {
        case KeyCode::enter:
        case KeyCode::esc:
            bench.focus_on(Focus::Line);
            return Action{};
        case KeyCode::left:
        case KeyCode::right:
            // Leaving the switch leads to its end, where the focus goes to the input line and the
            // key is reported as unused.
            if (!plain) break;
            turn_tab(code == KeyCode::left ? -1 : 1);
            return Action{};
        case KeyCode::up:
            if (!plain) break;
            // At the top there is nothing left to scroll, so one more step up leaves the answer
            // for the input line.
            if (scroll == 0) {
                bench.focus_on(Focus::Line);
            } else {
                scroll_by(-1);
            }
            return Action{};
        case KeyCode::down:
            if (!plain) break;
            scroll_by(1);
            return Action{};
        case KeyCode::page_down:
            if (!plain) break;
            scroll_by(8);
            return Action{};
        case KeyCode::page_up:
            scroll_by(-8);
            return Action{};
        case KeyCode::home:
            scroll = 0;
            return Action{};
        case KeyCode::end:
            scroll = scroll_max;
            return Action{};
        case KeyCode::tab:
            bench.cycle_focus(1);
            return Action{};
        case KeyCode::back_tab:
            bench.cycle_focus(-1);
            return Action{};
        case KeyCode::character:
            if (!plain) break;
            if (ch >= U'1' && ch <= U'4') {
                // The digits follow the order of the enumeration: '3' gives 2, the TeX tab.
                set_tab(static_cast<AnswerTab>(ch - U'1'));
                return Action{};
            }
            if (ch == U' ') {
                scroll_by(8);
                return Action{};
            }
            // Both cases ask for a copy; the flag is set for the capital letter.
            if (ch == U'y' || ch == U'Y') return Action{Action::Copy{ch == U'Y'}};
            break;
        default:
            break;
    }
    bench.focus_on(Focus::Line);
    return std::nullopt;
}

// ---- drawing ------------------------------------------------------------------------

void AnswerView::draw_answer(term::Frame& frame, App& app, const term::Rect& area, bool compact,
                             const view::Appearance& look) {
    using namespace view;
    if (area.empty()) return;
    // Covers the whole pane and is registered before the smaller regions of the tabs and chips
    // inside it.
    app.add_click_region(click::Area{click::Area::Kind::answer}, area);
    const HistoryEntry* entry = shown_entry(app);
    // The second row carries the rule and the scroll mark, so the welcome text and the compact
    // form do without it. The area's height limits both cases.
    const std::uint16_t title_rows = std::min<std::uint16_t>(entry && !compact ? 2 : 1, area.height);
    const Rect body = area.inset({.left = 2, .top = title_rows, .right = 1});
    std::vector<TextLine> scratch;
    const std::vector<TextLine>& rows = body_rows(app, body.width, look, scratch);
    // Computed here as well as in draw_rows, because the title with its scroll mark is drawn
    // before draw_rows updates the view's limit.
    const std::uint16_t most = max_scroll(rows.size(), body.height);

    if (entry == nullptr) {
        const std::vector<RowItem> title{
            RowItem{TextRun{render_message_id("tui-title-welcome") + " ", TextStyle{}.adding(Modifier::bold)}, {}}};
        draw_heading_row(frame.buffer, app.click_regions, Rect(area.x, area.y, area.width, 1),
                         app.focus == Focus::Answer, title, {}, look);
    } else {
        draw_title(frame, app, *entry, area, title_rows, scroll_mark(most, scroll), look);
    }
    draw_rows(frame, *this, rows, body, look);
}

void AnswerView::draw_scrolled(term::Frame& frame, std::span<const term::TextLine> lines, const term::Rect& area,
                               const view::Appearance& look) {
    // Gives other lines the same scrolling: they use this view's scroll position and replace its
    // limit. The wrapped rows are a temporary that lives until the call returns.
    view::draw_rows(frame, *this, view::wrap_all(lines, area.width), area, look);
}
}  // namespace tessarin::tui

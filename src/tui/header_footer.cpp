/*
 * Fills the top and bottom rows of the workbench with as much as the width allows. Both rows set
 * aside columns for their fixed part first, the brand and plan or the notice, and then add chips
 * or hints until the next one would overflow. Chips are chosen by priority but drawn in the order
 * of the Chip enum, and they register their click targets through draw_clickable_row. The footer's
 * hints come from one catalogue message, picked by overlay, menu, focus and mode, which is cut
 * into items and keys here. An empty area draws nothing.
 */
#include "src/tui/header_footer.hpp"

#include <algorithm>
#include <array>

#include "l10n/render.hpp"
#include "src/tui/app.hpp"
#include "term/width.hpp"

namespace tessarin::tui::view {

namespace {

using term::Modifier;
using term::TextLine;
using term::TextRun;
using term::TextStyle;

// Which chips go first when the header is narrow.
constexpr std::array<Chip, 7> CHIP_PRIORITY{Chip::Mode, Chip::Effort,  Chip::Steps, Chip::Options,
                                            Chip::Help, Chip::History, Chip::Usage};
// Must equal the width of both forms in separator_text, or the fitting sums below drift from what
// is drawn.
constexpr std::size_t SEPARATOR_COLUMNS = 3;

std::string separator_text(const Appearance& look) { return look.unicode ? " \u00B7 " : " - "; }

std::size_t width_of(std::string_view text) { return term::display_width(text); }

RowItem chip_item(std::string text, bool emphasis, ClickTarget target, const Appearance& look) {
    return RowItem{TextRun{std::move(text), rule_style(emphasis ? Rule::emphasis : Rule::muted, look)}, target};
}

// Tested from the most to the least specific state: an open overlay wins over the completion menu,
// and the menu over the focus. The input line is what remains, and its hints depend on the mode
// and on whether an entry is shown.
std::string_view hint_set(const App& app) {
    if (app.pages.overlay) {
        switch (*app.pages.overlay) {
            case Overlay::Help:
            case Overlay::Usage:
                return "tui-footer-page";
            case Overlay::Options:
                return "tui-footer-options";
            case Overlay::ListPage:
                return "tui-footer-history";
            case Overlay::WipeHistory:
            case Overlay::WipeAnswers:
                return "tui-footer-wipe";
        }
    }
    if (app.input.menu_open && !app.input.completions.empty()) return "tui-footer-menu";
    if (app.focus == Focus::Answer) return "tui-footer-answer";
    if (app.focus == Focus::List) return "tui-footer-history";
    const bool shown = app.list.shown.has_value();
    if (app.input.mode == Mode::Ask) return shown ? "tui-footer-ask" : "tui-footer-ask-start";
    return shown ? "tui-footer" : "tui-footer-start";
}

}  // namespace

// Help leaves the switch and is built by the final return, so the function also returns a chip for
// a value outside the enum.
RowItem status_chips(Chip chip, const App& app, const Appearance& look) {
    switch (chip) {
        case Chip::Mode: {
            const bool ask = app.input.mode == Mode::Ask;
            const std::string mode = render_message_id(ask ? "tui-mode-ask" : "tui-mode-query");
            return chip_item(render_text_to_string(Text::message("tui-chip-mode").arg("value", mode)), ask,
                             click::Mode{}, look);
        }
        case Chip::Effort: {
            // A chosen effort is shown with emphasis; without one the app's own label appears
            // muted.
            const std::string value = app.effort ? protocol::EffortChoice::fmt(*app.effort) : app.effort_label();
            return chip_item(render_text_to_string(Text::message("tui-chip-effort").arg("value", value)),
                             app.effort.has_value(), click::Effort{}, look);
        }
        case Chip::Steps:
            return chip_item(render_message_id(app.steps ? "tui-steps-on" : "tui-steps-off"), app.steps, click::Steps{},
                             look);
        case Chip::History:
            return chip_item(render_message_id("tui-chip-history"), false, click::History{}, look);
        case Chip::Options:
            return chip_item(render_message_id("tui-chip-options"), false, click::Options{}, look);
        case Chip::Usage:
            return chip_item(render_message_id("tui-chip-usage"), false, click::Usage{}, look);
        case Chip::Help:
            break;
    }
    return chip_item(render_message_id("tui-chip-help"), false, click::Help{}, look);
}

void draw_header(term::Buffer& buffer, App& app, const term::Rect& area, const Appearance& look) {
    if (area.empty()) return;
    TextLine left;
    left.runs.push_back(
        {render_message_id("output-rich-brand"), rule_style(Rule::emphasis, look).adding(Modifier::bold)});
    if (app.plan) left.runs.push_back({"  " + *app.plan, rule_style(Rule::muted, look)});
    buffer.set_line(area.x, area.y, left, area.width);

    // Keeps two columns free between the brand or plan and the chips.
    std::size_t reserved = 2;
    for (const TextRun& run : left.runs) reserved += width_of(run.text);
    // The sizes are unsigned, so a left part wider than the row has to be caught before
    // subtracting.
    const std::size_t available = area.width > reserved ? area.width - reserved : 0;

    // Indexed by the chip's enum value, which restores display order after the choice by priority.
    // The size has to cover every value of Chip.
    std::array<std::optional<RowItem>, 7> accepted{};
    std::size_t total = 0;
    bool any = false;
    for (const Chip chip : CHIP_PRIORITY) {
        // Ask mode has no steps chip; skipping it leaves its columns to the chips after it.
        if (chip == Chip::Steps && app.input.mode == Mode::Ask) continue;
        RowItem item = status_chips(chip, app, look);
        const std::size_t next = total + width_of(item.span.text) + (any ? SEPARATOR_COLUMNS : 0);
        // Stops at the first chip that does not fit, even if a narrower one follows, so a chip is
        // not shown while one of higher priority is missing. With 30 columns available, chips of
        // 11 and 12 make 26 with the separator; a third of 9 would make 38 and ends the loop.
        if (next > available) break;
        total = next;
        any = true;
        accepted[static_cast<std::size_t>(chip)] = std::move(item);
    }

    std::vector<RowItem> row;
    for (auto& item : accepted) {
        if (!item) continue;
        // The separator carries an empty click target, so a press on it triggers no chip.
        if (!row.empty()) row.push_back(RowItem{TextRun{separator_text(look), rule_style(Rule::separator, look)}, {}});
        row.push_back(std::move(*item));
    }
    draw_clickable_row(buffer, app.click_regions, area, row, true, look);
}

void draw_footer(term::Buffer& buffer, App& app, const term::Rect& area, const Appearance& look) {
    if (area.empty()) return;
    std::optional<TextRun> notice;
    std::size_t reserved = 0;
    // The notice has first claim on the row: its width and two free columns are taken from the
    // hints' budget.
    if (app.notice) {
        notice = TextRun{app.notice->text, rule_style(app.notice->ok ? Rule::emphasis : Rule::warning, look)};
        reserved = width_of(notice->text) + 2;
    }
    const std::size_t budget = area.width > reserved ? area.width - reserved : 0;

    const std::string hints = render_message_id(hint_set(app));
    // The catalogue's separator, in the form the catalogue gave it: plain when
    // the process has no Unicode, whatever the look of this frame.
    const std::string split = hints.find(" \u00B7 ") != std::string::npos ? " \u00B7 " : " - ";
    TextLine line;
    std::size_t total = 0;
    bool first = true;
    // Without a further separator, find gives npos and min turns that into the end of the text.
    // The last item then moves from past hints.size(), which ends the loop.
    for (std::size_t from = 0; from <= hints.size();) {
        const std::size_t at = std::min(hints.find(split, from), hints.size());
        const std::string_view item = std::string_view(hints).substr(from, at - from);
        from = at + split.size();
        // The first space parts the key from its description: "Enter run it" gives "Enter" and
        // "run it".
        const std::size_t space = std::min(item.find(' '), item.size());
        const std::string_view key = item.substr(0, space);
        // The min keeps the start within the item, because substr throws beyond the end. An item
        // without a space gets an empty description.
        const std::string_view about = item.substr(std::min(space + 1, item.size()));
        // "Enter run" takes 5 + 1 + 3 = 9 columns, and "Esc close" after it adds 9 and the
        // separator's 3, for 21. With a budget of 20 just the first is drawn.
        const std::size_t next = total + width_of(key) + 1 + width_of(about) + (first ? 0 : SEPARATOR_COLUMNS);
        if (next > budget) break;
        total = next;
        if (!first) line.runs.push_back({separator_text(look), rule_style(Rule::separator, look)});
        line.runs.push_back({std::string(key), TextStyle{}.adding(Modifier::bold)});
        line.runs.push_back({" " + std::string(about), rule_style(Rule::muted, look)});
        first = false;
    }
    buffer.set_line(area.x, area.y, line, area.width);

    if (!notice) return;
    // A notice wider than the row keeps its head.
    const std::size_t width = width_of(notice->text);
    // Aligned to the right edge: in an area from column 1 with 80 columns, a notice of 20 starts
    // at column 61. The width test also keeps the subtraction from going below area.x.
    const std::uint16_t x =
        width >= area.width ? area.x : static_cast<std::uint16_t>(area.right() - static_cast<std::uint16_t>(width));
    buffer.set_line(x, area.y, TextLine{{*notice}, {}, {}}, area.width);
}

}  // namespace tessarin::tui::view

/*
 * Paints the state of the input line into a terminal buffer as styled runs and registers the click
 * regions that belong to what was painted. The scroll is derived first, from the display columns
 * before the cursor; the same value then cuts the visible text, goes into the click region and
 * places the returned cursor cell, so that the three agree. The text and the findings are indexed
 * by byte, the screen by display column, and decoding the line character by character leads from
 * one to the other. The text and its cursor are only read here; the click regions are what drawing
 * adds to the app's state.
 */
#include "src/tui/input_box.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "assist/signature_help.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/text_utils.hpp"
#include "l10n/render.hpp"
#include "src/tui/app.hpp"
#include "src/ui/highlight.hpp"
#include "src/ui/lines.hpp"
#include "src/ui/math/styled.hpp"
#include "src/ui/math/typeset.hpp"
#include "term/width.hpp"

namespace tessarin::tui::view {

namespace {

using term::Modifier;
using term::Rect;
using term::TextLine;
using term::TextRun;
using term::TextStyle;

// Both tables are indexed by `tick % 4` and drawn into a single column, so each needs four frames
// of one column.
constexpr std::array<std::string_view, 4> SPINNER{"\u25D0", "\u25D3", "\u25D1", "\u25D2"};
constexpr std::array<std::string_view, 4> PLAIN_SPINNER{"|", "/", "-", "\\"};

// Text in the style of the last run is joined to it, so a line fed in one character at a time ends
// as one run per stretch of equal style.
void push_run(std::vector<TextRun>& runs, std::string_view text, const TextStyle& style) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().style == style) {
        runs.back().text.append(text);
    } else {
        runs.push_back({std::string(text), style});
    }
}

TextRun muted(std::string text, const Appearance& look) { return {std::move(text), rule_style(Rule::muted, look)}; }

bool is_error(const protocol::Diagnostic& d) { return d.severity == protocol::Severity::error; }

// The line's characters from display column `first` that fit `width`
// columns; in query mode each takes its syntax style and the marks of the
// findings over it.
std::vector<TextRun> visible_line(const App& app, std::size_t first, std::size_t width, const Appearance& look) {
    const std::string_view line = app.input.line;
    const bool query = app.input.mode == Mode::Query;
    const std::vector<ui::highlight::StyleRange> ranges =
        query ? ui::highlight::token_styles(line) : std::vector<ui::highlight::StyleRange>{};
    const auto error_fg = rule_style(Rule::error, look).fg;
    const auto warning_fg = rule_style(Rule::warning, look).fg;
    std::vector<TextRun> runs;
    // `range` only moves forward while the characters are walked, which relies on the style ranges
    // coming in the order of the text.
    std::size_t range = 0;
    std::size_t column = 0;
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t start = pos;
        // Decoding moves `pos` behind the character, so its bytes are those from `start` up to
        // `pos`.
        const std::size_t columns = term::display_width(platform::decode_utf8_lossy(line, pos));
        // With `first` 3, a two-column character at column 2 reaches to column 4: one blank is put
        // out for it, and what follows keeps its proper cells.
        if (column < first) {
            // A wide character cut by the left edge leaves its visible half blank.
            if (column + columns > first) push_run(runs, std::string(column + columns - first, ' '), {});
            column += columns;
            continue;
        }
        // A wide character that would fit only by half at the right edge is left out whole. One of
        // no width still passes here when the columns are full, so it stays with the character it
        // follows.
        if (column + columns > first + width) break;
        column += columns;
        TextStyle style;
        if (query) {
            while (range < ranges.size() && ranges[range].end <= start) ++range;
            // Characters in a gap between two ranges keep the default style.
            if (range < ranges.size() && ranges[range].start <= start) style = ranges[range].style;
            for (const protocol::Diagnostic& d : app.input.diagnostics) {
                const std::size_t from = d.span.start;
                // An empty span is widened to one byte, so a finding from 4 to 4 still marks the
                // character that starts at byte 4.
                const std::size_t to = std::max<std::size_t>(d.span.end, from + 1);
                if (start < from || start >= to) continue;
                // The marks are laid over the syntax style but replace its colour; where findings
                // overlap, the later one in the list decides the colour.
                style =
                    style.adding(Modifier::bold | Modifier::underlined).with_fg(is_error(d) ? error_fg : warning_fg);
            }
        }
        push_run(runs, line.substr(start, pos - start), style);
    }
    return runs;
}

// The line as the typesetter reads it, when that differs from what was typed
// by more than white space.
std::optional<std::vector<TextRun>> reading(std::string_view line) {
    auto rows = ui::math::typeset(line, ui::math::kNoWidthLimit, false);
    if (!rows || rows->empty()) return std::nullopt;
    std::vector<TextRun> spans = ui::math::styled_spans(rows->front(), false);
    // The typeset pieces are joined back to plain text for this comparison; a reading that differs
    // only in its spacing would tell the user nothing new.
    if (protocol::equal_but_whitespace(protocol::concat_line_pieces(spans), line)) return std::nullopt;
    return spans;
}

}  // namespace

// With `width` 10 the last column is 9: a cursor behind 9 columns of text gives 0, and one behind
// 12 gives 3, which puts it on column 9. With `width` 0 the result is `cursor_columns` itself.
std::uint16_t line_scroll(std::uint16_t cursor_columns, std::uint16_t width) {
    const std::uint16_t last = term::saturating_sub(width, 1);
    return cursor_columns < last ? 0 : static_cast<std::uint16_t>(cursor_columns - last);
}

InputBox draw_input(term::Buffer& buffer, App& app, const Rect& area, std::uint64_t tick, bool compact,
                    const Appearance& look) {
    const Rule bar_rule = app.focus == Focus::Line ? Rule::emphasis : Rule::separator;
    const std::string_view bar = look.unicode ? "\u258E" : "|";
    // The prompt column covers at most two rows, so a third row, with the signature, has no bar;
    // while waiting, the spinner takes the place of the first bar.
    for (std::uint16_t row = 0; row < std::min<std::uint16_t>(area.height, 2); ++row) {
        const std::uint16_t y = term::saturating_add(area.y, row);
        if (row == 0 && app.waiting) {
            const std::size_t frame = tick % 4;
            buffer.set_string(area.x, y, look.unicode ? SPINNER[frame] : PLAIN_SPINNER[frame],
                              rule_style(Rule::warning, look), std::min<std::uint16_t>(area.width, 1));
        } else {
            buffer.set_string(area.x, y, bar, rule_style(bar_rule, look), std::min<std::uint16_t>(area.width, 1));
        }
    }

    const std::uint16_t x = term::saturating_add(area.x, 2);
    const std::uint16_t w = term::saturating_sub(area.width, 2);
    const std::size_t cursor = std::min(app.input.cursor, app.input.line.size());
    // The cursor is a byte offset, so the text before it is measured to get the columns that
    // scrolling works with.
    const std::uint16_t c = clamp16(term::display_width(std::string_view(app.input.line).substr(0, cursor)));
    const std::uint16_t s = line_scroll(c, w);

    if (area.height > 0 && w > 0) {
        buffer.set_line(x, area.y, TextLine{visible_line(app, s, w, look), {}, {}}, w);
        std::optional<TextLine> second;
        std::optional<TextLine> third;
        // The compact box has a single row under the line. The signature gets it only when there
        // is neither a finding nor a wait to report; in the full box each of the two lines has its
        // own row.
        if (compact) {
            const bool signature_instead = app.input.diagnostics.empty() && !app.waiting && app.input.signature;
            second = signature_instead ? signature_line(app, look) : status_line(app, look);
        } else {
            second = status_line(app, look);
            third = signature_line(app, look);
        }
        if (area.height > 1) buffer.set_line(x, term::saturating_add(area.y, 1), *second, w);
        if (area.height > 2 && third) buffer.set_line(x, term::saturating_add(area.y, 2), *third, w);
    }

    // The region carries the first text cell and the scroll, the two values needed to turn a
    // clicked cell into a column of the whole line.
    app.add_click_region(click::Line{x, s}, area);
    // The subtraction cannot go below zero: the scroll is either 0 or the cursor's columns less
    // the last column.
    return InputBox{area, term::Position{term::saturating_add(x, static_cast<std::uint16_t>(c - s)), area.y}};
}

// The first case that applies takes the row, so a finding hides the working message even while a
// task runs; the spinner in the prompt column still shows the wait.
TextLine status_line(const App& app, const Appearance& look) {
    TextLine out;
    if (!app.input.diagnostics.empty()) {
        const protocol::Diagnostic& d = app.input.diagnostics.front();
        const std::string mark = look.unicode ? "\u2718" : "x";
        out.runs.push_back({mark + " " + d.message, rule_style(is_error(d) ? Rule::error : Rule::warning, look)});
        if (d.hint) out.runs.push_back(muted("  " + *d.hint, look));
        return out;
    }
    if (app.waiting) {
        out.runs.push_back(muted(render_message_id("tui-title-working"), look));
        return out;
    }
    const bool blank = platform::trim_white_space(app.input.line).empty();
    // A question is not typeset, so one that is neither blank nor already sent leaves the row
    // empty.
    if (app.input.mode == Mode::Ask) {
        if (blank) {
            out.runs.push_back(muted(render_message_id("tui-ask-empty"), look));
        } else if (app.input.line_from_entry) {
            out.runs.push_back(muted(render_message_id("tui-line-sent"), look));
        }
        return out;
    }
    if (blank) {
        const bool typeset = look.settings.math == ui::appearance::MathStyle::automatic;
        out.runs = ui::lines::result_line(render_message_id("tui-check-empty"), typeset);
        // Only runs without a style are muted; those that `result_line` styled itself keep their
        // look.
        for (TextRun& run : out.runs)
            if (run.style == TextStyle{}) run.style = rule_style(Rule::muted, look);
        return out;
    }
    // Without Unicode the reading is skipped, and a line already sent then shows its notice alone.
    if (look.unicode) {
        if (auto spans = reading(app.input.line)) out.runs = std::move(*spans);
    }
    if (app.input.line_from_entry) {
        if (!out.runs.empty()) out.runs.push_back(muted(look.unicode ? "  \u00B7  " : "  -  ", look));
        out.runs.push_back(muted(render_message_id("tui-line-sent"), look));
    }
    return out;
}

TextLine signature_line(const App& app, const Appearance& look) {
    TextLine out;
    if (!app.input.signature || app.input.signature->active_signature >= app.input.signature->signatures.size())
        return out;
    const assist::SignatureInfo& form = app.input.signature->signatures[app.input.signature->active_signature];
    const std::string_view label = form.label;

    const std::size_t open = label.find('(');
    // The search starts behind the parenthesis and goes on from the end of each parameter found,
    // so names that repeat are told apart: in `f(x, x)` the first `x` is found at byte 2 and the
    // second at byte 5.
    std::size_t search = open == std::string_view::npos ? 0 : open + 1;
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> found;
    for (const assist::SignatureParam& param : form.params) {
        const std::size_t at = label.find(param.label, search);
        if (at == std::string_view::npos) {
            // The empty place keeps `found` in step with `form.params`, and `search` stays put so
            // that the later parameters can still be found.
            found.emplace_back();
            continue;
        }
        found.emplace_back(std::pair{at, at + param.label.size()});
        search = at + param.label.size();
    }
    // Arguments beyond the last parameter count as the last one: index 2 in a form with two
    // parameters marks index 1.
    const std::size_t k =
        form.params.empty() ? 0 : std::min<std::size_t>(app.input.signature->active_parameter, form.params.size() - 1);

    const auto hit = k < found.size() ? found[k] : std::nullopt;
    // A parameter that was not found, or has an empty label, leaves the whole form muted with
    // nothing marked.
    if (hit && hit->first < hit->second) {
        out.runs.push_back(muted(std::string(label.substr(0, hit->first)), look));
        out.runs.push_back({std::string(label.substr(hit->first, hit->second - hit->first)),
                            TextStyle{}.adding(Modifier::bold | Modifier::underlined)});
        out.runs.push_back(muted(std::string(label.substr(hit->second)), look));
    } else {
        out.runs.push_back(muted(std::string(label), look));
    }
    // A parameter without a description of its own falls back to that of the form.
    const std::string& about =
        k < form.params.size() && !form.params[k].about.empty() ? form.params[k].about : form.about;
    if (!about.empty()) out.runs.push_back(muted("  " + about, look));
    std::erase_if(out.runs, [](const TextRun& run) { return run.text.empty(); });
    return out;
}

void draw_completion_menu(term::Buffer& buffer, const InputLine& input, std::vector<ClickRegion>& regions,
                          const term::Rect& body, std::uint16_t top, const Appearance& look) {
    const std::uint16_t rows = term::saturating_sub(body.bottom(), top);
    // Below two rows nothing is cleared and no region is registered, so what was drawn there
    // before stays.
    if (rows < 2) return;
    const term::Rect menu(body.x, top, body.width, rows);
    buffer.clear(menu);
    // This region has to be added before those of the rows, which lie over it; it also takes the
    // clicks on the empty rows below the last item.
    regions.push_back(ClickRegion{click::Area{click::Area::Kind::popup}, menu});
    std::size_t label_width = 0;
    for (const CompletionItem& item : input.completions)
        label_width = std::max(label_width, term::display_width(item.label));
    // A row spends 2 columns on the marker and 3 on the gap; taking off 6 leaves one free at the
    // right. In a body of 40 columns with a longest label of 10, the detail gets 24.
    const std::size_t detail_width = term::saturating_sub(body.width, clamp16(label_width + 6));
    const term::TextStyle muted = rule_style(Rule::muted, look);
    for (std::size_t i = 0; i < input.completions.size() && i < rows; ++i) {
        const CompletionItem& item = input.completions[i];
        // Items are listed as soon as there are completions, but none is marked until a key has
        // opened the menu.
        const bool chosen = input.menu_open && i == input.completion_choice;
        term::TextStyle chosen_style = rule_style(Rule::emphasis, look).adding(term::Modifier::bold);
        // Without colours the emphasis would rest on bold alone, so the chosen row is reversed as
        // well.
        if (look.color_mode == ui::appearance::ColorMode::none)
            chosen_style = chosen_style.adding(term::Modifier::reversed);
        term::TextLine line;
        if (chosen) {
            line.runs.push_back({look.unicode ? "\u203A " : "> ", chosen_style});
            line.runs.push_back({item.label, chosen_style});
        } else {
            line.runs.push_back({"  ", {}});
            line.runs.push_back({item.label, rule_style(Rule::function, look)});
        }
        // The padding lines up the details: beside a longest label of 10 columns, one of 4 gets 9
        // blanks. It cannot fall below 3, as `label_width` is the maximum over the items.
        line.runs.push_back({std::string(label_width - term::display_width(item.label) + 3, ' '), {}});
        line.runs.push_back({truncate_to_width(item.detail, detail_width, look), muted});
        const term::Rect row(body.x, term::saturating_add(top, clamp16(i)), body.width, 1);
        buffer.set_line(row.x, row.y, line, row.width);
        regions.push_back(ClickRegion{click::Completion{i}, row});
    }
}

}  // namespace tessarin::tui::view

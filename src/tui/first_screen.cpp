/*
 * Works out the rows of the start page before drawing anything, then draws intro, input box,
 * examples and newest history entries from top to bottom. In a short body the recent entries are
 * dropped first and the intro next, while the input box and the examples are still drawn. The row
 * helpers register click regions whose index points into the examples or into app.list.entries.
 * The glyph beside a recent entry comes from its outcome through the two status functions. The
 * input box's result goes back to the caller, which needs it for the cursor and the completion
 * menu.
 */
#include "src/tui/first_screen.hpp"

#include <algorithm>
#include <string_view>

#include "l10n/render.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/highlight.hpp"
#include "src/ui/math/styled.hpp"
#include "src/ui/math/typeset.hpp"
#include "term/paragraph.hpp"
#include "term/width.hpp"

namespace tessarin::tui::pages {

namespace {

using protocol::Status;
using term::Rect;
using term::saturating_add;
using term::saturating_sub;
using term::TextLine;
using term::TextRun;
using view::clamp16;
using view::Rule;

constexpr std::size_t RECENT_ROWS = 4;
constexpr std::uint16_t INPUT_ROWS = 3;

// An error outranks any answer. Next comes the primary query of a finished ask, provided it was
// answered, and then the latest answered query. An ask without answers reads as solved.
Status ask_status(const ask::AskOutcome& outcome) {
    if (outcome.error) return Status::error;
    const auto answered = [](const ask::AskQuery& q) -> const protocol::QueryResponse* {
        const auto* a = std::get_if<ask::AskQueryResult::Answered>(&q.result.value);
        return a ? &a->response : nullptr;
    };
    if (outcome.finished && outcome.primary) {
        for (const ask::AskQuery& q : outcome.queries)
            if (q.id == *outcome.primary)
                if (const auto* r = answered(q)) return r->status;
    }
    // Walks backwards so that the newest answer decides; it is also the fallback when the primary
    // query has no answer.
    for (auto it = outcome.queries.rbegin(); it != outcome.queries.rend(); ++it)
        if (const auto* r = answered(*it)) return r->status;
    return Status::solved;
}

// The std::get at the end throws for any alternative other than Ask, so a new kind of outcome
// needs its own branch before it. An ask without an outcome yet counts as solved.
Status entry_status(const HistoryEntry& entry) {
    const auto& value = entry.outcome.value;
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&value))
        return answer->response ? answer->response->status : Status::unknown;
    if (std::holds_alternative<EntryOutcome::Failed>(value)) return Status::error;
    if (const auto* stored = std::get_if<EntryOutcome::Stored>(&value)) return stored->status;
    const auto& running = std::get<EntryOutcome::Ask>(value);
    return running.outcome ? ask_status(*running.outcome) : Status::solved;
}

// A typeset_column of 0 means that no typeset reading is drawn beside the example.
void draw_example(term::Buffer& buffer, App& app, const Rect& body, std::uint16_t y, std::size_t index,
                  const std::string& example, std::uint16_t typeset_column, const view::Appearance& look) {
    const std::uint16_t x = saturating_add(body.x, 2);
    const std::uint16_t text_width = saturating_sub(body.width, 3);
    if (app.input.mode == Mode::Ask) {
        buffer.set_string(x, y, example, {}, text_width);
    } else {
        buffer.set_line(x, y, TextLine{ui::highlight::highlight(example), {}, {}}, text_width);
        if (typeset_column > 0) {
            // An example that cannot be typeset, or gives no rows, just goes without a reading.
            if (auto rows = ui::math::typeset(example, ui::math::kNoWidthLimit, false); rows && !rows->empty()) {
                std::string reading;
                const std::vector<TextLine> lines = ui::math::box_to_lines(*rows, false);
                // The reading has one screen row to go in, so the runs of the first line alone are
                // joined.
                if (!lines.empty())
                    for (const TextRun& run : lines.front().runs) reading += run.text;
                buffer.set_string(saturating_add(x, typeset_column), y, reading, view::rule_style(Rule::muted, look),
                                  saturating_sub(text_width, typeset_column));
            }
        }
    }
    app.add_click_region(click::Example{index}, Rect(body.x, y, body.width, 1));
}

void draw_recent(term::Buffer& buffer, App& app, const Rect& body, std::uint16_t y, std::size_t index,
                 const view::Appearance& look) {
    const HistoryEntry& entry = app.list.entries[index];
    const std::uint16_t text_width = saturating_sub(body.width, 3);
    const auto [glyph, rule] = view::status_glyph(entry_status(entry), look);
    std::vector<TextRun> runs{TextRun{std::string(glyph), view::rule_style(rule, look)}, TextRun{" ", {}}};
    // The query may take three fifths of the row: with a text_width of 60 that is at most 36
    // columns.
    const std::size_t q = std::min<std::size_t>(term::display_width(entry.query), (3u * text_width) / 5);
    const std::string query = view::truncate_to_width(entry.query, std::max<std::size_t>(q, 4), look);
    if (entry.ask) {
        runs.push_back(TextRun{query, {}});
    } else {
        for (TextRun& run : ui::highlight::highlight(query)) runs.push_back(std::move(run));
    }
    // The 4 stands for the glyph, the space after it and the two spaces before the preview. With a
    // text_width of 60 and q at 36, the preview gets 20 columns; with 5 or fewer left it is
    // omitted. Testing the sum first keeps the unsigned subtraction from wrapping.
    if (text_width > q + 4 && text_width - (q + 4) > 5) {
        std::string preview = entry.preview();
        // The entry has a single row, so line breaks in the preview become spaces.
        std::replace(preview.begin(), preview.end(), '\n', ' ');
        runs.push_back(TextRun{"  " + view::truncate_to_width(preview, text_width - (q + 4), look),
                               view::rule_style(Rule::muted, look)});
    }
    buffer.set_line(saturating_add(body.x, 2), y, TextLine{std::move(runs), {}, {}}, text_width);
    app.add_click_region(click::Entry{index}, Rect(body.x, y, body.width, 1));
}

}  // namespace

InputBox draw_first_screen(term::Buffer& buffer, App& app, const Rect& body, std::uint64_t tick,
                           const view::Appearance& look, const DrawInput& draw_input) {
    app.list.panel_shown = false;
    const std::uint16_t text_width = saturating_sub(body.width, 3);
    const std::size_t recent = std::min(app.list.entries.size(), RECENT_ROWS);
    const std::vector<std::string> examples = app.examples(app.input.mode == Mode::Ask);
    const std::size_t n = examples.size();
    const std::string intro = render_message_id(app.input.mode == Mode::Ask ? "tui-intro-ask" : "tui-intro");
    // The intro gets a second row when it is wider than the text column.
    const std::size_t i = term::display_width(intro) <= text_width ? 1 : 2;

    // The 6 is a free row below the intro, three input rows, a free row and the heading. One intro
    // row and four examples make 11; four recent entries add their own rows plus a free row and a
    // heading, which makes 17.
    const std::size_t without_recent = i + n + 6;
    const std::size_t full = without_recent + (app.list.entries.empty() ? 0 : recent + 2);
    const bool show_recent = full <= body.height && !app.list.entries.empty();
    const bool show_intro = without_recent <= body.height;
    std::uint16_t row = 0;
    if (show_intro) {
        // Whichever height is picked was checked against body.height above, so the subtraction
        // below cannot wrap. A third of the spare rows goes above the block: 17 rows in a body of
        // 20 start one row down.
        const std::size_t h = show_recent ? full : without_recent;
        const std::uint16_t top = saturating_add(body.y, clamp16((body.height - h) / 3));
        const TextLine line{{TextRun{intro, view::rule_style(Rule::muted, look)}}, {}, {}};
        term::Paragraph{{line}, term::Alignment::left, true}.render(
            buffer, Rect(saturating_add(body.x, 2), top, text_width, static_cast<std::uint16_t>(i)));
        row = saturating_add(top, static_cast<std::uint16_t>(i + 1));
    } else {
        // Without the intro the block is n + 5 rows: the input box, a free row, the heading and
        // the examples.
        row = saturating_add(body.y, clamp16(saturating_sub(body.height, clamp16(n + 5)) / 3));
    }

    const InputBox input = draw_input(buffer, app, Rect(body.x, row, body.width, INPUT_ROWS), tick, false, look);

    // Three input rows and one free row put the heading four rows below the top of the box.
    const std::uint16_t heading = saturating_add(row, 4);
    view::draw_section_title(buffer, app.click_regions, Rect(body.x, heading, body.width, 1), heading,
                             render_message_id("tui-try"), look);
    std::uint16_t typeset_column = 0;
    if (app.input.mode == Mode::Query && look.unicode) {
        std::size_t widest = 0;
        for (const std::string& e : examples) widest = std::max(widest, term::display_width(e));
        // The readings line up four columns past the widest example and need more than 8 columns
        // of their own. With a widest example of 20 the column is 24, and text_width must be at
        // least 33.
        const std::size_t c = 4 + widest;
        if (text_width > c + 8) typeset_column = clamp16(c);
    }
    for (std::size_t e = 0; e < n; ++e)
        draw_example(buffer, app, body, saturating_add(saturating_add(heading, 1), clamp16(e)), e, examples[e],
                     typeset_column, look);

    if (show_recent) {
        // The last example sits at heading + n, so + 2 leaves one free row before this heading.
        const std::uint16_t recent_heading = saturating_add(heading, clamp16(n + 2));
        view::draw_section_title(buffer, app.click_regions, Rect(body.x, recent_heading, body.width, 1), recent_heading,
                                 render_message_id("tui-recent"), look);
        // Entries are stored oldest first, so the index counts down from the end: of 10 entries,
        // 9, 8, 7 and 6 are drawn in that order.
        for (std::size_t j = 0; j < recent; ++j)
            draw_recent(buffer, app, body, saturating_add(saturating_add(recent_heading, 1), clamp16(j)),
                        app.list.entries.size() - 1 - j, look);
    }
    return input;
}

}  // namespace tessarin::tui::pages

/*
 * Turns the terminal's size and the app's state into rectangles and hands them to the functions in
 * FramePieces. draw_to_terminal wraps draw_frame in one screen draw and converts a failed write
 * into a CliError. A frame takes one of four paths: a "too small" message, an open overlay, the
 * first screen, or the input box with the answer and perhaps the history panel. Click regions are
 * emptied at the start and registered again while drawing, so they match what is on screen. The
 * completion menu and the cursor come last because they depend on where the input box ended up.
 */
#include "src/tui/frame.hpp"

#include <algorithm>

#include "l10n/render.hpp"
#include "src/tui/answer_view.hpp"
#include "src/tui/app.hpp"
#include "src/tui/first_screen.hpp"
#include "src/tui/header_footer.hpp"
#include "src/tui/input_box.hpp"
#include "src/tui/pages.hpp"
#include "src/ui/canvas.hpp"
#include "term/paragraph.hpp"
#include "term/width.hpp"

namespace tessarin::tui {

namespace {

using term::Rect;
using term::saturating_add;
using term::saturating_sub;
using view::clamp16;

constexpr std::uint16_t MIN_COLUMNS = 40;
constexpr std::uint16_t MIN_ROWS = 10;
// Compared with the whole terminal's height, whereas COMPACT_BELOW is compared with the body's
// height after header, footer and free rows are taken off.
constexpr std::uint16_t TALL_ROWS = 22;
constexpr std::uint16_t COMPACT_BELOW = 20;
constexpr std::uint16_t MIN_ANSWER_ROWS = 4;
constexpr std::uint16_t MAX_PANEL_ENTRIES = 8;

// The rows the answer's body takes at `width`, wrapped as the answer view wraps them.
std::uint16_t answer_content_rows(const App& app, std::uint16_t width, const view::Appearance& look,
                                  const FramePieces& pieces) {
    // An empty std::function tests false, so a set of pieces may leave answer_rows out and have
    // the lines wrapped and counted here.
    if (pieces.answer_rows) return clamp16(pieces.answer_rows(app, width, look));
    std::size_t rows = 0;
    for (const term::TextLine& line : pieces.answer_lines(app, width, look)) {
        rows += ui::canvas::wrap_cells(line, width).size();
        // The result is limited to 16 bits anyway, so wrapping the rest of a huge answer would be
        // wasted work.
        if (rows >= 0xFFFF) break;
    }
    return clamp16(rows);
}

}  // namespace

const FramePieces& FramePieces::standard() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid as a default argument. The lambdas adapt member functions to the signatures in
    // FramePieces.
    static const FramePieces pieces{
        .input = view::draw_input,
        .answer_lines = view::answer_lines,
        .answer_rows = view::answer_row_count,
        .history_header = [](const App& app, std::uint16_t width,
                             const Look& look) { return app.list.draw_history_header(width, look); },
        .history_list = [](term::Buffer& buffer, App& app, const Rect& area,
                           const Look& look) { app.list.draw_history_list(buffer, app, area, 1, look); },
        .answer = [](term::Frame& frame, App& app, const Rect& area, bool compact,
                     const Look& look) { app.answer.draw_answer(frame, app, area, compact, look); },
        .header = view::draw_header,
        .footer = view::draw_footer,
        .page = [](term::Frame& frame, App& app, const Rect& body,
                   const Look& look) { app.pages.draw_page(frame, app, body, look); },
        .first_screen = [](term::Buffer& buffer, App& app, const Rect& area, std::uint64_t tick,
                           const Look& look) { return pages::draw_first_screen(buffer, app, area, tick, look); },
    };
    return pieces;
}

void draw_frame(term::Frame& frame, App& app, std::uint64_t tick, const view::Appearance& look,
                const FramePieces& pieces) {
    term::Buffer& buffer = frame.buffer;
    const Rect a = frame.area();
    // Regions left from the previous frame would make presses act on things that have since moved
    // or gone. This has to precede the early returns below.
    app.click_regions.clear();

    if (a.width < MIN_COLUMNS || a.height < MIN_ROWS) {
        app.list.panel_shown = false;
        term::Paragraph message{{term::TextLine{{{render_text_to_string(Text::message("tui-too-small")), {}}}, {}, {}}},
                                term::Alignment::left,
                                true};
        message.render(buffer, a);
        return;
    }

    // A tall screen keeps a free row above the header and one between it and the body.
    const std::uint16_t air = a.height >= TALL_ROWS ? 1 : 0;
    // With 24 rows, air takes one row above the header and one below it; header and footer take
    // two more, which leaves the body 20 rows, just enough not to be compact.
    const Rect c = a.inset({.left = 1, .top = air, .right = 1}).centered_horizontally(look.settings.width);
    const std::vector<term::Constraint> rows{term::Length(1), term::Length(air), term::Min(3), term::Length(1)};
    const auto stripes = term::split_vertical(c, rows);
    const Rect header = stripes[0];
    const Rect body = stripes[2];
    const Rect footer = stripes[3];

    // An overlay replaces the body, so this path draws no input box, completion menu or cursor.
    // The dismiss region covers the whole terminal, margins included, and is registered ahead of
    // those the page, header and footer add.
    if (app.pages.overlay) {
        app.add_click_region(click::Dismiss{}, a);
        pieces.page(frame, app, body, look);
        pieces.header(buffer, app, header, look);
        pieces.footer(buffer, app, footer, look);
        return;
    }

    const bool shown = app.list.shown_entry() != nullptr;
    std::optional<InputBox> input;
    // A body under 8 rows or 50 columns gets the ordinary layout even when no entry is shown.
    if (!shown && body.height >= 8 && body.width >= 50) {
        app.list.panel_shown = false;
        input = pieces.first_screen(buffer, app, body, tick, look);
    } else {
        const bool compact = body.height < COMPACT_BELOW;
        const std::vector<term::Constraint> parts{term::Length(compact ? 2 : 3), term::Min(3)};
        const auto split = term::split_vertical(body, parts);
        const Rect rest = split[1];
        input = pieces.input(buffer, app, split[0], tick, compact, look);

        const std::uint16_t gap = compact ? 0 : 1;
        const std::uint16_t avail = saturating_sub(rest.height, gap);
        // Measured at three columns less than the width of the answer's rectangle, since wrapping
        // at another width would give another row count.
        const std::uint16_t content = answer_content_rows(app, saturating_sub(rest.width, 3), look, pieces);
        const std::uint16_t extra = shown && !compact ? 2 : 1;
        // Ten content rows of a shown entry ask for 12 rows when not compact and 11 when compact;
        // an empty answer still asks for 4.
        std::uint16_t height = std::max(saturating_add(content, extra), MIN_ANSWER_ROWS);

        bool panel = false;
        // The panel setting has three states. True shows the panel from 16 available rows, false
        // hides it, and unset shows it from 24 rows if there are entries. An empty optional
        // compares unequal to true, so at most one of these two tests applies.
        if (app.list.panel == true) panel = avail >= 16;
        if (!app.list.panel.has_value()) panel = avail >= 24 && !app.list.entries.empty();
        std::uint16_t list_rows = 0;
        if (panel) {
            // Limits what the answer asks for so that a long one leaves room for the panel: 30
            // available rows cap it at 26. Since avail is at least 16 here, the cap stays above
            // MIN_ANSWER_ROWS.
            height = std::min(height, saturating_sub(avail, 4));
            const std::size_t visible = app.list.visible_entries().size();
            // One row is for the heading: 3 visible entries take 4 rows and 20 take 9. An empty
            // list keeps one row under its heading.
            list_rows = visible == 0 ? 2 : saturating_add(std::min(clamp16(visible), MAX_PANEL_ENTRIES), 1);
        }
        // The gap, the answer, a free row and the history panel (its heading and entries).
        const std::vector<term::Constraint> stack{term::Length(gap), term::Length(height), term::Length(panel ? 1 : 0),
                                                  term::Length(list_rows)};
        const auto below = term::split_vertical(rest, stack);
        const Rect answer = below[1];
        app.list.panel_shown = panel;
        if (panel) {
            const Rect list = below[3];
            app.add_click_region(click::Area{click::Area::Kind::list}, list);
            const std::vector<term::Constraint> heading_and_entries{term::Length(1), term::Min(0)};
            const auto list_parts = term::split_vertical(list, heading_and_entries);
            const view::HistoryHeader title = pieces.history_header(app, rest.width, look);
            view::draw_heading_row(buffer, app.click_regions, list_parts[0], app.focus == Focus::List, title.left,
                                   title.right, look);
            pieces.history_list(buffer, app, list_parts[1], look);
        }
        pieces.answer(frame, app, answer, compact, look);
    }

    pieces.header(buffer, app, header, look);
    pieces.footer(buffer, app, footer, look);

    // Drawn after the body so that the menu lies over the answer or the examples. It starts right
    // below the input box, or one row further down when the box has three rows or more.
    if (!app.input.completions.empty() && input) {
        const std::uint16_t below = saturating_add(input->area.y, input->area.height);
        view::draw_completion_menu(buffer, app.input, app.click_regions, body,
                                   saturating_add(below, input->area.height >= 3 ? 1 : 0), look);
    }
    // The cursor is set just when the input line has the focus and the box reported a position.
    if (app.focus == Focus::Line && input && input->cursor) frame.set_cursor(*input->cursor);
}

std::expected<void, CliError> draw_to_terminal(term::Screen& screen, App& app, std::uint64_t tick,
                                               const FramePieces& pieces) {
    const view::Appearance& look = ui::appearance::appearance();
    // The lambda captures by reference, which works because the locals and parameters it uses
    // outlive this call.
    auto drawn = screen.draw([&](term::Frame& frame) { draw_frame(frame, app, tick, look, pieces); });
    if (!drawn)
        return std::unexpected(
            CliError::internal(Text::message("errors-stdout").arg("error", drawn.error().message())));
    return {};
}

}  // namespace tessarin::tui

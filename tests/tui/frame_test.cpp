// The frame's geometry by terminal size, with pieces that only note where
// they were asked to draw.
#include "src/tui/frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "src/tui/app.hpp"
#include "src/tui/run_loop.hpp"
#include "term/memory_backend.hpp"

namespace tessarin::tui {
namespace {

using term::Rect;

// The width is the upper limit of the content column, not the terminal's width, which each draw
// passes on its own.
view::Appearance frame_look(std::uint16_t width = 100) {
    view::Appearance look;
    look.settings.width = width;
    look.unicode = true;
    return look;
}

// Where each piece was drawn in the last frame.
struct FrameProbe {
    // An empty value means that the piece was not called in the last draw, so the tests can tell a
    // piece left out from one drawn in the wrong place.
    std::optional<Rect> input, answer, header, footer, page, first, list;
    std::optional<bool> compact;
    std::uint16_t answer_rows = 1;
    FramePieces pieces;

    FrameProbe() {
        // Starts from the real pieces, so whatever is not replaced below still draws as usual.
        pieces = FramePieces::standard();
        pieces.input = [this](term::Buffer&, App&, const Rect& r, std::uint64_t, bool c, const view::Appearance&) {
            input = r;
            compact = c;
            // The cursor is put two cells into the box, so a test can tell that the frame passes
            // on the piece's own position: a box at 1,3 gives 3,3.
            return InputBox{r, term::Position{static_cast<std::uint16_t>(r.x + 2), r.y}};
        };
        // Makes as many one-word lines as the probe's answer_rows says, whatever the width, so a
        // test sets the answer's height directly.
        pieces.answer_lines = [this](const App&, std::uint16_t, const view::Appearance&) {
            return std::vector<term::TextLine>(answer_rows, term::TextLine{{{"row", {}}}, {}, {}});
        };
        // Cleared so that the height comes from the lines above and not from a separate count.
        pieces.answer_rows = nullptr;
        pieces.answer = [this](term::Frame&, App&, const Rect& r, bool, const view::Appearance&) { answer = r; };
        pieces.header = [this](term::Buffer&, App&, const Rect& r, const view::Appearance&) { header = r; };
        pieces.footer = [this](term::Buffer&, App&, const Rect& r, const view::Appearance&) { footer = r; };
        pieces.page = [this](term::Frame&, App&, const Rect& r, const view::Appearance&) { page = r; };
        pieces.history_list = [this](term::Buffer&, App&, const Rect& r, const view::Appearance&) { list = r; };
        // Claims three rows at the top of the body as its input box and puts the cursor in the
        // corner.
        pieces.first_screen = [this](term::Buffer&, App&, const Rect& r, std::uint64_t, const view::Appearance&) {
            first = r;
            return InputBox{Rect(r.x, r.y, r.width, 3), term::Position{r.x, r.y}};
        };
    }

    std::optional<term::Position> draw(App& app, std::uint16_t width, std::uint16_t height,
                                       const view::Appearance& look = frame_look()) {
        // Without this reset a piece skipped in this draw would still show the rectangle of an
        // earlier one.
        input = answer = header = footer = page = first = list = std::nullopt;
        compact = std::nullopt;
        buffer = term::Buffer(Rect(0, 0, width, height));
        term::Frame frame{buffer, std::nullopt};
        draw_frame(frame, app, 0, look, pieces);
        return frame.cursor;
    }
    // Setting the count after the pieces are built is enough, as the lambda reads it only when a
    // frame is drawn.
    explicit FrameProbe(std::uint16_t rows) : FrameProbe() { answer_rows = rows; }
    // The lambdas hold this, so the pieces of a copy would write their rectangles into the
    // original probe.
    FrameProbe(const FrameProbe&) = delete;
    term::Buffer buffer;
};

HistoryEntry frame_entry(std::string query) {
    return HistoryEntry::stored(Record{1, std::move(query), protocol::Status::solved, "", std::nullopt, false}, {});
}

// An app that shows an answer, so that the normal layout is drawn.
App showing_app(std::size_t entries = 1) {
    App app;
    for (std::size_t i = 0; i < entries; ++i) app.list.entries.push_back(frame_entry("q" + std::to_string(i)));
    // Shows the first entry, q0, so the count passed in must be at least 1.
    app.list.shown = 0;
    return app;
}

TEST(FrameGeometry, TooSmallShowsOnlyTheMessage) {
    // Each size misses one limit by one and meets the other: 39 columns where 40 are needed, 9
    // rows where 10 are.
    for (const auto& [w, h] : std::vector<std::pair<std::uint16_t, std::uint16_t>>{{39, 30}, {100, 9}}) {
        App app = showing_app();
        // Set beforehand so that the check below proves the frame clears it, rather than finding
        // it false from the start.
        app.list.panel_shown = true;
        FrameProbe probe;
        EXPECT_FALSE(probe.draw(app, w, h).has_value()) << w << "x" << h;
        EXPECT_TRUE(app.click_regions.empty());
        EXPECT_FALSE(app.list.panel_shown);
        EXPECT_FALSE(probe.header || probe.input || probe.answer);
        EXPECT_TRUE(probe.buffer.rows()[0].starts_with("The terminal is too small")) << probe.buffer.rows()[0];
    }
}

// The column is the terminal's width less one cell on each side, capped at ui_width and centred.
// 200 columns with a cap of 100 leave 50 on the left, while 100 columns give 98 from column 1. The
// footer stays on the last row, and a compact input has two rows instead of three.
TEST(FrameGeometry, TheContentColumnAndItsRowsFollowTheSize) {
    struct Case {
        std::uint16_t w, h, ui_width;
        Rect header, input, footer;
        bool compact;
    };
    for (const Case& c : std::vector<Case>{
             // The smallest: compact, no blank rows.
             {40, 10, 100, Rect(1, 0, 38, 1), Rect(1, 1, 38, 2), Rect(1, 9, 38, 1), true},
             // 21 rows have no blank top row, 22 do and a blank row under the header.
             {80, 21, 100, Rect(1, 0, 78, 1), Rect(1, 1, 78, 2), Rect(1, 20, 78, 1), true},
             {80, 22, 100, Rect(1, 1, 78, 1), Rect(1, 3, 78, 2), Rect(1, 21, 78, 1), true},
             // A wide terminal centres the column of ui.width.
             {200, 30, 100, Rect(50, 1, 100, 1), Rect(50, 3, 100, 3), Rect(50, 29, 100, 1), false},
             {100, 30, 100, Rect(1, 1, 98, 1), Rect(1, 3, 98, 3), Rect(1, 29, 98, 1), false},
         }) {
        App app = showing_app();
        FrameProbe probe;
        probe.draw(app, c.w, c.h, frame_look(c.ui_width));
        const std::string at = std::to_string(c.w) + "x" + std::to_string(c.h);
        EXPECT_EQ(probe.header, c.header) << at;
        EXPECT_EQ(probe.input, c.input) << at;
        EXPECT_EQ(probe.footer, c.footer) << at;
        EXPECT_EQ(probe.compact, c.compact) << at;
    }
}

TEST(FrameGeometry, AnswerHeightAndThePanel) {
    struct Case {
        const char* name;
        // Empty lets the frame decide by height; true and false force the panel on or off.
        std::optional<bool> panel;
        std::size_t entries;
        std::uint16_t answer_rows;
        std::string search;
        Rect answer;
        // Two rows lie between the answer and the list. With the panel and a long answer, 22 - 4 =
        // 18 rows go to the answer, rows 7 to 24, and the list gets 27 and 28, so only two of the
        // three entries fit. With a short answer of four rows, 7 to 10, the list moves up to 13
        // and has room for all three.
        std::optional<Rect> list;
    };
    // 100x30: the answer starts at row 7 with 22 rows for it and the panel.
    for (const Case& c : std::vector<Case>{
             {"one row still gets four", false, 1, 1, "", Rect(1, 7, 98, 4), std::nullopt},
             {"a long answer takes avail", false, 1, 200, "", Rect(1, 7, 98, 22), std::nullopt},
             {"automatic needs 24 rows", std::nullopt, 3, 200, "", Rect(1, 7, 98, 22), std::nullopt},
             {"with the panel avail - 4", true, 3, 200, "", Rect(1, 7, 98, 18), Rect(1, 27, 98, 2)},
             {"a search without match keeps 2 rows", true, 3, 1, "zzz", Rect(1, 7, 98, 4), Rect(1, 13, 98, 1)},
             {"entries let through and the title", true, 3, 1, "", Rect(1, 7, 98, 4), Rect(1, 13, 98, 3)},
         }) {
        App app = showing_app(c.entries);
        app.list.panel = c.panel;
        // The queries are q0, q1 and q2, so "zzz" matches none of them and the list still gets one
        // row.
        app.list.search = c.search;
        FrameProbe probe(c.answer_rows);
        probe.draw(app, 100, 30);
        EXPECT_EQ(probe.answer, c.answer) << c.name;
        EXPECT_EQ(probe.list, c.list) << c.name;
        // The flag in the app must agree with whether the list piece was really called.
        EXPECT_EQ(app.list.panel_shown, c.list.has_value()) << c.name;
    }
}

TEST(FrameGeometry, PanelOnWithAnEmptyListAndAutomaticOnATallTerminal) {
    App app;
    FrameProbe probe;
    // 60 rows are tall enough for the automatic panel, but an empty list draws none.
    app.list.panel = std::nullopt;
    app.list.shown = std::nullopt;
    probe.draw(app, 45, 60);  // too narrow for the first screen
    EXPECT_FALSE(app.list.panel_shown);
    // Turned on by hand, the panel is drawn even with nothing to list, and takes a single row.
    app.list.panel = true;
    probe.draw(app, 45, 60);
    EXPECT_TRUE(app.list.panel_shown);
    ASSERT_TRUE(probe.list);
    EXPECT_EQ(probe.list->height, 1);
}

TEST(FrameGeometry, AnOverlayRegistersDismissFirstAndHasNoCursorOrMenu) {
    App app = showing_app();
    app.pages.overlay = Overlay::Help;
    app.input.completions = {CompletionItem{.label = "sin", .detail = "sine"}, CompletionItem{.label = "sinh"}};
    // Set beforehand and expected unchanged below: an overlay leaves the flag as it was, unlike
    // the too small frame, which clears it.
    app.list.panel_shown = true;
    FrameProbe probe;
    EXPECT_FALSE(probe.draw(app, 100, 30).has_value());
    ASSERT_EQ(app.click_regions.size(), 1u);
    // The region covers the whole terminal and comes first, so those a popup registers later lie
    // over it and win.
    EXPECT_EQ(app.click_regions[0], (ClickRegion{click::Dismiss{}, Rect(0, 0, 100, 30)}));
    // The page takes everything between the header's blank row and the footer: rows 3 to 28.
    EXPECT_EQ(probe.page, Rect(1, 3, 98, 26));
    EXPECT_TRUE(app.list.panel_shown);
    EXPECT_FALSE(probe.input);
}

TEST(FrameGeometry, TheCompletionMenuNeedsTwoRowsAndTakesClicksOverTheAnswer) {
    App app = showing_app();
    app.input.completions = {CompletionItem{.label = "sin", .detail = "sine"}, CompletionItem{.label = "sinh"}};
    app.input.menu_open = true;
    FrameProbe probe;
    const auto cursor = probe.draw(app, 100, 30);
    EXPECT_EQ(cursor, (term::Position{3, 3}));
    // The menu starts at the answer's first row, one row per item.
    std::vector<ClickRegion> menu;
    // Other pieces may register regions too, so only those of the menu are picked out.
    for (const ClickRegion& r : app.click_regions)
        if (std::holds_alternative<click::Completion>(r.target)) menu.push_back(r);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0], (ClickRegion{click::Completion{0}, Rect(1, 7, 98, 1)}));
    // The marker stands on the first item, and "sin" is padded to the width of "sinh" so that the
    // details line up in column 10.
    EXPECT_TRUE(probe.buffer.rows()[7].starts_with(" \u203A sin    sine")) << probe.buffer.rows()[7];
    EXPECT_TRUE(probe.buffer.rows()[8].starts_with("   sinh   ")) << probe.buffer.rows()[8];

    // 40x10: the input's two rows leave six under it; a body of two rows less leaves none.
    App low = showing_app();
    low.input.completions = app.input.completions;
    // The input takes rows 1 and 2 and the footer row 9, which leaves rows 3 to 8 for the menu.
    probe.draw(low, 40, 10);
    EXPECT_FALSE(low.click_regions.empty());
    App none = showing_app();
    none.input.completions = app.input.completions;
    none.focus = Focus::Answer;
    FramePieces tall_input = probe.pieces;
    // A box of seven rows from row 1 ends on row 7, so only row 8 is left above the footer, one
    // short of the two the menu needs.
    tall_input.input = [](term::Buffer&, App&, const Rect& r, std::uint64_t, bool, const view::Appearance&) {
        return InputBox{Rect(r.x, r.y, r.width, 7), std::nullopt};
    };
    term::Buffer buffer(Rect(0, 0, 40, 10));
    term::Frame frame{buffer, std::nullopt};
    // Called directly because the probe's draw would use its own pieces and not the changed copy.
    draw_frame(frame, none, 0, frame_look(), tall_input);
    EXPECT_TRUE(none.click_regions.empty());
    EXPECT_FALSE(frame.cursor);
    // Leaving out the menu must not throw away the completions themselves.
    EXPECT_EQ(none.input.completions.size(), 2u);
}

TEST(FrameClicks, ThePopupTakesPressesAndItsCloseButtonDismisses) {
    App app = showing_app();
    app.pages.overlay = Overlay::Help;
    FrameProbe probe;
    // Draws a real popup in place of the probe's page, since the test needs the click regions that
    // a popup registers.
    probe.pieces.page = [](term::Frame& frame, App& shown, const Rect& r, const view::Appearance& look) {
        view::popup(frame.buffer, shown.click_regions, r, {{{"Keys", {}}, {}}}, {}, look);
    };
    probe.draw(app, 100, 30);
    platform::ManualClock clock;
    RunLoop loop(app, clock);
    const auto press = [&](std::uint16_t column, std::uint16_t row) {
        // A press is matched against the regions of the last drawn frame, so a draw has to come
        // before each round of presses.
        loop.handle(event::Mouse{term::MouseEvent{term::MouseKind::press, term::MouseButton::left, column, row}});
    };
    // Inside the popup: its area takes the press; beside it: Dismiss under everything.
    press(10, 10);
    EXPECT_EQ(app.pages.overlay, Overlay::Help);
    // The popup registers its close button last, on top of its own area, and it sits on row 3, the
    // popup's first row.
    const ClickRegion close = app.click_regions.back();
    ASSERT_TRUE(std::holds_alternative<click::Dismiss>(close.target));
    EXPECT_EQ(close.area.y, 3);
    press(close.area.x, close.area.y);
    EXPECT_EQ(app.pages.overlay, std::nullopt);

    app.pages.overlay = Overlay::Help;
    probe.draw(app, 100, 30);
    // This cell is inside the rectangle given to the page but beside the narrower popup, so the
    // press falls through to the Dismiss region underneath.
    press(90, 20);
    EXPECT_EQ(app.pages.overlay, std::nullopt);
}

TEST(FrameTerminal, AFailedWriteIsAnStdoutError) {
    term::MemoryBackend backend(term::Size{80, 24});
    term::Screen screen(backend);
    App app;
    ASSERT_TRUE(draw_to_terminal(screen, app, 0).has_value());
    // The new width makes the second frame differ from the first, so there is something to write
    // when the backend starts to fail.
    backend.resize(term::Size{81, 24});
    backend.fail_write(std::errc::io_error);
    const auto failed = draw_to_terminal(screen, app, 0);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().exit_code, 1);
}

}  // namespace
}  // namespace tessarin::tui

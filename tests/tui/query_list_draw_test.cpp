// The query list as drawn: the title, the rows and their window, and the page.
#include "src/tui/query_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n/render.hpp"
#include "src/tui/app.hpp"
#include "term/width.hpp"

namespace tessarin::tui {
namespace {

using term::Rect;

// Without unicode and colours each glyph here is one byte wide, so the tests can cut rows by
// column with substr, and the ellipsis is a single dot.
view::Appearance list_look() {
    view::Appearance look;
    look.unicode = false;
    look.color_mode = ui::appearance::ColorMode::none;
    return look;
}

HistoryEntry row_entry(std::string query, std::string preview = "") {
    return HistoryEntry::stored(Record{1, std::move(query), protocol::Status::solved, std::move(preview)}, {});
}

// Entries are stored oldest first, so q0 has index 0 and the newest, drawn at the top, has index n
// - 1.
App app_of(std::size_t n) {
    App app;
    for (std::size_t i = 0; i < n; ++i) app.list.entries.push_back(row_entry("q" + std::to_string(i)));
    return app;
}

// Lists the entries that got a clickable row, in drawing order. The numbers are indexes into the
// entries, not row positions.
std::vector<std::uint64_t> drawn_entries(const App& app) {
    std::vector<std::uint64_t> out;
    for (const ClickRegion& region : app.click_regions)
        if (const auto* entry = std::get_if<click::Entry>(&region.target)) out.push_back(entry->index);
    return out;
}

std::string items_text(const std::vector<view::RowItem>& items) {
    std::string out;
    for (const auto& item : items) out += item.span.text;
    return out;
}

TEST(ListTitle, TheClearButtonNeeds34Columns) {
    App app = app_of(3);
    // None of q0 to q2 contains "sin", yet the count below is 3: it counts the entries, not the
    // matches.
    app.list.search = "sin";
    const auto narrow = app.list.draw_history_header(33, list_look());
    EXPECT_EQ(items_text(narrow.left), "History search: sin ");
    EXPECT_EQ(items_text(narrow.right), " 3 ");
    const auto wide = app.list.draw_history_header(34, list_look());
    ASSERT_EQ(wide.right.size(), 2u);
    EXPECT_EQ(wide.right[1].span.text, " " + render_message_id("tui-clear") + " ");
    EXPECT_EQ(wide.right[1].target, ClickTarget{click::ForgetHistory{}});
    // An empty list shows neither count nor button, however wide the title is.
    EXPECT_TRUE(QueryList{}.draw_history_header(80, list_look()).right.empty());
}

TEST(ListRows, EmptyAndNoMatchLines) {
    App app;
    term::Buffer buffer(Rect(0, 0, 40, 3));
    app.list.draw_history_list(buffer, app, Rect(0, 0, 40, 3), 1, list_look());
    EXPECT_EQ(buffer.rows()[0].substr(0, 16), "  no queries yet");
    app = app_of(2);
    app.list.search = "zzz";
    buffer = term::Buffer(Rect(0, 0, 40, 3));
    app.list.draw_history_list(buffer, app, Rect(0, 0, 40, 3), 1, list_look());
    EXPECT_TRUE(buffer.rows()[0].starts_with("  nothing matches the search"));
    // Neither message line may leave a clickable entry behind.
    EXPECT_TRUE(app.click_regions.empty());
}

TEST(ListRows, TheWindowFollowsTheSelectionOrStaysWithinTheList) {
    struct Case {
        std::string_view name;
        std::size_t scroll;
        bool follow;
        std::size_t top;
    };
    // Ten entries in four rows allow tops 0 to 6. Position 7 is out of view from top 0, so
    // following moves the top to 7 - 3 = 4; from top 5 the rows 5 to 8 already hold it. Without
    // following, 9 is cut to 6 and 2 stays.
    for (const Case& c : std::vector<Case>{{"following", 0, true, 4},
                                           {"following, already in view", 5, true, 5},
                                           {"not following", 9, false, 6},
                                           {"not following, in range", 2, false, 2}}) {
        App app = app_of(10);
        app.list.shown = 2;  // position 7, newest first
        app.list.list_scroll = c.scroll;
        app.list.follow_selection = c.follow;
        term::Buffer buffer(Rect(0, 0, 40, 4));
        app.list.draw_history_list(buffer, app, Rect(0, 0, 40, 4), 1, list_look());
        EXPECT_EQ(app.list.list_scroll, c.top) << c.name;
        const auto drawn = drawn_entries(app);
        ASSERT_EQ(drawn.size(), 4u) << c.name;
        // Newest first, the row at position p shows entry 9 - p, so top 4 starts with entry 5.
        EXPECT_EQ(drawn.front(), 9 - c.top) << c.name;
    }
}

TEST(ListRows, AScrollPastAShortenedListStillShowsEveryMatch) {
    App app = app_of(10);
    // A scroll of 6 is fine for ten entries, but the search leaves two. Both fit in four rows, so
    // the scroll must fall to 0; kept at 6, the window would start past them.
    app.list.list_scroll = 6;
    app.list.follow_selection = false;
    app.list.entries[3].query = "match a";
    app.list.entries[8].query = "match b";
    app.list.search = "match";
    term::Buffer buffer(Rect(0, 0, 40, 4));
    app.list.draw_history_list(buffer, app, Rect(0, 0, 40, 4), 1, list_look());
    EXPECT_EQ(drawn_entries(app), (std::vector<std::uint64_t>{8, 3}));
    EXPECT_EQ(app.list.list_scroll, 0u);
    EXPECT_NE(buffer.rows()[0].find("match b"), std::string::npos);
    EXPECT_NE(buffer.rows()[1].find("match a"), std::string::npos);
}

TEST(ListRows, AOneLineRowSplitsTheQueryAndThePreview) {
    App app = app_of(5);
    const std::string query(50, 'a');
    app.list.entries[4] = row_entry(query, std::string(30, 'p'));
    app.list.shown = 4;
    // Width 43 is 4 for marker and glyph, 22 of query, 2 spaces, 14 of preview and 1 for the
    // scroll bar, which appears because five entries do not fit in three rows.
    term::Buffer buffer(Rect(0, 0, 43, 3));
    app.list.draw_history_list(buffer, app, Rect(0, 0, 43, 3), 1, list_look());
    const std::string row = buffer.rows()[0];
    // Marker, glyph and space, 22 columns of query, two spaces and 14 of
    // preview, its ellipsis just left of the scroll bar's column.
    EXPECT_EQ(row.substr(0, 4), "> * ");
    // An ellipsis counts within its part's width: 21 letters and a dot make 22, 13 and a dot make
    // 14.
    EXPECT_EQ(row.substr(4), std::string(21, 'a') + ".  " + std::string(13, 'p') + ".#");

    // No scroll bar while every entry has its row: the text takes the column.
    App few = app_of(2);
    few.list.entries[1] = row_entry(query, std::string(30, 'p'));
    buffer = term::Buffer(Rect(0, 0, 43, 3));
    few.list.draw_history_list(buffer, few, Rect(0, 0, 43, 3), 1, list_look());
    // The freed column goes to the query: 23 + 2 + 14 = 39, while the preview keeps its 14.
    // Nothing is selected here, and the cut at 4 skips the marker.
    EXPECT_EQ(buffer.rows()[0].substr(4), std::string(22, 'a') + ".  " + std::string(13, 'p') + ".");
}

TEST(ListRows, TheSelectedQueryIsBold) {
    std::vector<term::TextRun> row;
    term::TextStyle thin;
    // The style actively removes bold, so adding bold alone would leave the two in conflict;
    // selecting must also take it out of the removed set.
    thin.sub = term::Modifier::bold;
    extend_list_rows(row, {{"a", thin}}, true);
    extend_list_rows(row, {{"b", thin}}, false);
    EXPECT_TRUE(row[0].style.add.has(term::Modifier::bold));
    EXPECT_FALSE(row[0].style.sub.has(term::Modifier::bold));
    // An unselected run passes through unchanged, and is appended after the first call's run.
    EXPECT_EQ(row[1].style, thin);
}

TEST(ListPage, TwoLineRowsUnderTheSearchLine) {
    App app = app_of(3);
    term::Buffer buffer(Rect(0, 0, 60, 12));
    app.list.draw_history_page(buffer, app, Rect(0, 0, 60, 12), list_look());
    EXPECT_TRUE(buffer.rows()[2].starts_with("  / type to search")) << buffer.rows()[2];
    std::vector<Rect> rows;
    for (const ClickRegion& region : app.click_regions)
        if (std::holds_alternative<click::Entry>(region.target)) rows.push_back(region.area);
    ASSERT_EQ(rows.size(), 3u);
    // The first entry starts at row 4, below the search line on row 2, and each entry is two rows
    // high, so the next starts at 6.
    EXPECT_EQ(rows[0], Rect(0, 4, 60, 2));
    EXPECT_EQ(rows[1], Rect(0, 6, 60, 2));
    EXPECT_TRUE(buffer.rows()[4].starts_with("  * q2")) << buffer.rows()[4];

    // The second line of a row keeps the preview's ellipsis inside the page.
    app.list.entries[2] = row_entry("q2", std::string(80, 'p'));
    buffer = term::Buffer(Rect(0, 0, 60, 12));
    // Emptied by hand so that only the regions of the coming draw are in the App.
    app.click_regions.clear();
    app.list.draw_history_page(buffer, app, Rect(0, 0, 60, 12), list_look());
    // Indent 4, 55 letters and the dot fill the 60 columns exactly.
    EXPECT_EQ(buffer.rows()[5], "    " + std::string(55, 'p') + ".") << buffer.rows()[5];

    app.list.search = "q1";
    buffer = term::Buffer(Rect(0, 0, 60, 12));
    app.click_regions.clear();
    app.list.draw_history_page(buffer, app, Rect(0, 0, 60, 12), list_look());
    // Search text takes the place of the hint.
    EXPECT_TRUE(buffer.rows()[2].starts_with("  / q1")) << buffer.rows()[2];
}

}  // namespace
}  // namespace tessarin::tui

// The first screen fitted to the body: its three layouts, the examples and
// the newest entries.
#include "src/tui/first_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n/render.hpp"
#include "term/width.hpp"
#include "tests/tui/process_look.hpp"

namespace tessarin::tui::pages {
namespace {

using term::Rect;

// Each test draws into a body and then reads the result three ways: the text rows, the rectangle
// offered to the input box, and the click regions left in the app.
class FirstScreen : public tui_testing::ProcessLook {
protected:
    // The input box is replaced by one that only records its rectangle and takes all of it,
    // without a cursor, so the tests check the space the layout gives it and not its looks.
    FirstScreen() {
        input_box_ = [this](term::Buffer&, App&, const Rect& r, std::uint64_t, bool, const view::Appearance&) {
            input_ = r;
            return InputBox{r, std::nullopt};
        };
    }
    std::vector<std::string> draw(const Rect& body) {
        // The buffer starts at 0,0, so an index into the returned rows is a screen row, on the
        // same scale as the y of a click region.
        buffer_ = term::Buffer(
            Rect(0, 0, static_cast<std::uint16_t>(body.right() + 1), static_cast<std::uint16_t>(body.bottom() + 1)));
        // Emptied first so that rows_of reports this draw alone, as one test may draw several
        // times.
        app_.click_regions.clear();
        draw_first_screen(buffer_, app_, body, 0, look_, input_box_);
        return buffer_.rows();
    }
    // Compares only which kind of target a region has, so Example{} matches each example whatever
    // its number. The rows come in the order the regions were registered.
    std::vector<std::uint16_t> rows_of(const ClickTarget& kind_of) const {
        std::vector<std::uint16_t> rows;
        for (const auto& r : app_.click_regions)
            if (r.target.index() == kind_of.index()) rows.push_back(r.area.y);
        return rows;
    }
    // All stored entries get the same time, 1, so only their place in the list tells their age:
    // the last one added is the newest.
    void add(std::string query, protocol::Status status) {
        app_.list.entries.push_back(
            HistoryEntry::stored(Record{1, std::move(query), status, "p", std::nullopt, false}, {}));
    }

    App app_{};
    DrawInput input_box_{};
    std::optional<Rect> input_{};
    term::Buffer buffer_{};
};

TEST_F(FirstScreen, FitsA52By20Terminal) {
    const auto rows = draw(Rect(1, 1, 50, 18));
    const std::string intro = render_message_id("tui-intro");
    // Guards the premise of the next checks: an intro this wide has to wrap, which is why row 4
    // must hold text too.
    ASSERT_GT(term::display_width(intro), 47u);
    EXPECT_NE(rows[3].find(intro.substr(0, 8)), std::string::npos) << rows[3];
    EXPECT_NE(rows[4].find_first_not_of(' '), std::string::npos) << rows[4];
    // The input takes rows 6 to 8, so the title lands on row 10 and the examples on 11 to 13.
    EXPECT_EQ(input_, Rect(1, 6, 50, 3));
    EXPECT_NE(rows[10].find(render_message_id("tui-try")), std::string::npos) << rows[10];
    EXPECT_EQ(rows_of(click::Example{}), (std::vector<std::uint16_t>{11, 12, 13}));
    EXPECT_NE(rows[11].find("integrate(x*exp(x), x)"), std::string::npos);
    EXPECT_TRUE(rows_of(click::Entry{}).empty());
    EXPECT_FALSE(app_.list.panel_shown);
}

TEST_F(FirstScreen, EightRowsKeepOnlyTheInputAndTheExamples) {
    add("x+1", protocol::Status::solved);
    const auto rows = draw(Rect(1, 1, 60, 8));
    // The eight rows are used up exactly: input 1 to 3, a gap, the title on 5, examples 6 to 8.
    // The stored entry gets none.
    EXPECT_EQ(input_, Rect(1, 1, 60, 3));
    EXPECT_NE(rows[5].find(render_message_id("tui-try")), std::string::npos) << rows[5];
    EXPECT_EQ(rows_of(click::Example{}), (std::vector<std::uint16_t>{6, 7, 8}));
    EXPECT_TRUE(rows_of(click::Entry{}).empty());
}

TEST_F(FirstScreen, RecentEntriesNewestFirstWithTheirGlyphs) {
    add("older(x)", protocol::Status::cut);
    add("newer(x)", protocol::Status::solved);
    HistoryEntry running;
    running.query = "why?";
    running.ask = true;
    running.outcome.value = EntryOutcome::Ask{std::make_unique<ask::AskOutcome>()};
    app_.list.entries.push_back(std::move(running));
    const auto rows = draw(Rect(1, 1, 70, 30));
    // The regions come from top to bottom, so the entry added last is entries[0] and the title is
    // the row just above it.
    const auto entries = rows_of(click::Entry{});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_NE(rows[entries[0]].find("\u25CF why?"), std::string::npos) << rows[entries[0]];
    EXPECT_NE(rows[entries[1]].find("\u25CF newer(x)"), std::string::npos);
    EXPECT_NE(rows[entries[2]].find("\u25D0 older(x)"), std::string::npos);
    EXPECT_NE(rows[entries[0] - 1].find(render_message_id("tui-recent")), std::string::npos);
    // Too short for the recent block: drawn without it.
    draw(Rect(1, 1, 70, 12));
    EXPECT_TRUE(rows_of(click::Entry{}).empty());
    EXPECT_EQ(rows_of(click::Example{}).size(), 3u);
}

TEST_F(FirstScreen, TheTypesetColumnOnlyForQueriesWithUnicode) {
    // Looks for anything but blanks after the second example's source text. The +4 steps over ",
    // x)", and the first test keeps it from being added to npos when the source is absent.
    const auto with_reading = [&](const std::vector<std::string>& rows) {
        const std::string& row = rows[rows_of(click::Example{}).at(1)];
        return row.find("diff(sin(x)^2, x)") != std::string::npos &&
               row.find_first_not_of(' ', row.find(", x)") + 4) != std::string::npos;
    };
    EXPECT_TRUE(with_reading(draw(Rect(1, 1, 70, 20))));
    look_.unicode = false;
    EXPECT_FALSE(with_reading(draw(Rect(1, 1, 70, 20))));
    // Put back so that only the mode differs in the last draw.
    look_.unicode = true;
    app_.input.mode = Mode::Ask;
    const auto rows = draw(Rect(1, 1, 70, 20));
    EXPECT_NE(rows[rows_of(click::Example{}).at(0)].find(render_message_id("tui-ask-example-1")), std::string::npos);
}

}  // namespace
}  // namespace tessarin::tui::pages

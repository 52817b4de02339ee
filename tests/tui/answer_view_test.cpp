// The answer view drawn into a buffer: the tab bar, its chips and scroll
// marks, the scrollbar, and the welcome text.
#include "src/tui/answer_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "l10n/render.hpp"
#include "platform/secret_mask.hpp"
#include "src/ui/canvas.hpp"
#include "src/tui/app.hpp"
#include "tests/tui/process_look.hpp"
#include "term/width.hpp"

namespace tessarin::tui::view {
namespace {

using protocol::QueryResponse;
using protocol::Status;
using term::Modifier;
using term::Rect;
using term::TextStyle;
using ui::appearance::ColorMode;

std::string view_msg(std::string_view id) { return render_message_id(id); }

// Keeps one App across draws, so scroll offset, selected tab and kept body carry over from frame
// to frame as in use. The tests change the App's state, call draw(), then read the rows, the cells
// or the click regions of that frame.
class AnswerView : public tui_testing::ProcessLook {
protected:
    // The base set-up runs first and the density is set on top of it; apply() then passes the
    // change to the process-wide look.
    void SetUp() override {
        ProcessLook::SetUp();
        look_.settings.density = ui::appearance::Density::compact;
        apply();
    }

    // Draws the view over a whole `width` × `height` frame, one column left
    // free for the scrollbar.
    void draw(std::uint16_t width, std::uint16_t height, bool compact = false) {
        // A new buffer keeps cells of an earlier, perhaps wider, frame out of the rows. The click
        // regions are cleared for the same reason: has_region() must see just those of this frame.
        buffer_ = term::Buffer(Rect(0, 0, width, height));
        term::Frame frame{buffer_, std::nullopt};
        app_.click_regions.clear();
        app_.answer.draw_answer(frame, app_, Rect(0, 0, width, height), compact, look_);
        // The text helpers read this snapshot, not the buffer, so a change to the App is not
        // visible to them until the next draw().
        rows_ = buffer_.rows();
    }
    void show(QueryResponse response, std::string query = "x+1") {
        HistoryEntry entry;
        entry.query = std::move(query);
        entry.outcome.value = EntryOutcome::Answer{std::make_unique<QueryResponse>(std::move(response))};
        app_.list.entries.push_back(std::move(entry));
        app_.list.shown = app_.list.entries.size() - 1;
        // With the input line equal to the entry's query, the view leaves the query out above the
        // answer. The query is read back from the list because `entry` has been moved from.
        app_.input.line = app_.list.entries.back().query;
    }
    /// Shows a new running ask of `question`; what it has come to.
    ask::AskOutcome& show_ask(std::string question) {
        HistoryEntry entry;
        entry.query = std::move(question);
        entry.ask = true;
        entry.outcome.value = EntryOutcome::Ask{std::make_unique<ask::AskOutcome>()};
        app_.list.entries.push_back(std::move(entry));
        app_.list.shown = app_.list.entries.size() - 1;
        // The outcome lives on the heap and is owned by the entry, so the reference survives
        // further entries being added. It dangles once the entry goes, for instance when a test
        // assigns a new App.
        return *std::get<EntryOutcome::Ask>(app_.list.entries.back().outcome.value).outcome;
    }
    // Finds a substring in one row; at() throws for a row outside the frame, so a wrong row number
    // fails the test instead of reading past the end.
    bool has(std::uint16_t row, std::string_view text) const { return rows_.at(row).find(text) != std::string::npos; }
    // Compares the target alone and ignores where the region lies.
    bool has_region(const ClickTarget& target) const {
        return std::any_of(app_.click_regions.begin(), app_.click_regions.end(),
                           [&](const ClickRegion& r) { return r.target == target; });
    }
    // The scrollbar stands in the last column, so its thumb is looked for at the end of the rows;
    // the same sign elsewhere does not count.
    bool has_thumb() const {
        return std::any_of(rows_.begin(), rows_.end(), [](const std::string& r) { return r.ends_with("\u2503"); });
    }

    App app_{};
    term::Buffer buffer_{};
    std::vector<std::string> rows_{};
};

// A solved answer whose TeX tab shows `count` lines of text.
QueryResponse long_answer(std::size_t count, Status status = Status::solved) {
    QueryResponse r;
    r.status = status;
    std::string tex;
    // The line feed goes before every piece but the first: a count of 3 gives "line\nline\nline",
    // with no empty line at the end.
    for (std::size_t i = 0; i < count; ++i) tex += (i ? "\n" : "") + std::string("line");
    r.result = protocol::Rendered{"x", tex};
    return r;
}

TEST_F(AnswerView, AnAnswerThatFitsHasNoMarkAndNoScrollbar) {
    show(long_answer(1));
    draw(80, 12);
    // The largest offset is worked out while drawing, so it can be read only after draw(). Zero
    // means there is nothing to scroll to.
    EXPECT_EQ(app_.answer.scroll_max, 0);
    EXPECT_FALSE(has_thumb());
    for (const char* id : {"tui-scroll-down", "tui-scroll-both", "tui-scroll-up"})
        EXPECT_FALSE(has(1, view_msg(id))) << id;
}

TEST_F(AnswerView, ScrollMarksFollowTheOffset) {
    show(long_answer(1));
    app_.answer.tab = AnswerTab::TeX;
    // The TeX tab of a long TeX text: the text, a blank and the hint.
    auto& response = *std::get<EntryOutcome::Answer>(app_.list.entries.back().outcome.value).response;
    // 78 * 20 is 1560 letters without a break. Even at the full 80 columns they need 20 rows, more
    // than the 12-row frame has, so the tab must scroll.
    response.result->tex = std::string(78 * 20, 'a');
    struct Case {
        std::uint16_t scroll;
        const char* mark;
    };
    // Offset 0 is the top, 3 lies between the ends, and 900 is far past the end and must count as
    // the bottom.
    for (const Case& c : std::vector<Case>{{0, "tui-scroll-down"}, {3, "tui-scroll-both"}, {900, "tui-scroll-up"}}) {
        app_.answer.scroll = c.scroll;
        draw(80, 12);
        // Makes sure that offset 3 really is short of the end; otherwise the mark for both
        // directions would not be due.
        EXPECT_GT(app_.answer.scroll_max, 3);
        // Two title rows: the mark sits at the right end of the rule.
        EXPECT_TRUE(rows_[1].ends_with(" " + view_msg(c.mark) + " ")) << c.mark << ": " << rows_[1];
        EXPECT_TRUE(has_thumb());
        EXPECT_EQ(app_.answer.scroll, c.scroll);  // only clamped while drawing
    }
}

TEST_F(AnswerView, CompactTitleShowsOnlyTheMark) {
    // The cut status would earn a chip in the roomier title, so its absence below is the compact
    // title's doing and not the status's.
    QueryResponse r = long_answer(1, Status::cut);
    r.result->tex = std::string(78 * 20, 'a');
    show(r);
    app_.answer.tab = AnswerTab::TeX;
    draw(80, 12, true);
    // The title is one row here, so the mark sits at the end of row 0 instead of on the rule.
    EXPECT_TRUE(rows_[0].ends_with(" " + view_msg("tui-scroll-down") + " ")) << rows_[0];
    EXPECT_FALSE(has(0, view_msg("tui-copy")));
    EXPECT_FALSE(has(0, "cut"));
    EXPECT_FALSE(has_region(click::Copy{}));
    // The selected tab is bold and underlined; there is no rule row.
    const std::size_t at = rows_[0].find(view_msg("tui-tab-tex"));
    // The find result is a byte offset and is used as a column next. That works because what
    // precedes the label takes one byte and one cell per character.
    ASSERT_NE(at, std::string::npos);
    const auto& cell = buffer_.at(static_cast<std::uint16_t>(at), 0);
    EXPECT_TRUE(cell.modifiers.has(Modifier::bold));
    EXPECT_TRUE(cell.modifiers.has(Modifier::underlined));
    EXPECT_FALSE(has(1, "\u2500"));
}

TEST_F(AnswerView, TwoTitleRowsHaveTheRuleAndTheHeavyUnderline) {
    show(long_answer(1));
    app_.focus = Focus::Answer;
    draw(80, 12);
    const std::string label = "1 " + view_msg("tui-tab-result");
    EXPECT_TRUE(rows_[0].starts_with("  " + label)) << rows_[0];
    std::string heavy;
    // One heavy sign per byte of the label, which equals its width as long as the label is plain
    // ASCII. The light rule must resume right after it.
    for (std::size_t i = 0; i < label.size(); ++i) heavy += "\u2501";
    EXPECT_TRUE(rows_[1].starts_with("  " + heavy + "\u2500")) << rows_[1];
    // Column 4 is the first letter of the title: two blanks of margin, then the number and a
    // space. The emphasis under it is drawn on the rule, so the letter itself is not underlined.
    EXPECT_TRUE(buffer_.at(4, 0).modifiers.has(Modifier::bold));
    EXPECT_FALSE(buffer_.at(4, 0).modifiers.has(Modifier::underlined));
    // The underline takes the emphasis colour while the answer has the focus.
    EXPECT_EQ(buffer_.at(2, 1).fg, term::TermColor::named(term::TermColor::Kind::yellow));
    EXPECT_TRUE(has(0, " " + view_msg("tui-copy") + " "));
    EXPECT_TRUE(has_region(click::Copy{}));
}

TEST_F(AnswerView, TheUnderlineOfAnUnfocusedTabIsBoldWithoutTheRulesLook) {
    // The rule may be set apart by colour or by dimming depending on the mode, and neither may
    // leak into the underline drawn over it.
    for (const ColorMode mode : {ColorMode::ansi, ColorMode::palette, ColorMode::none}) {
        SCOPED_TRACE(static_cast<int>(mode));
        look_.color_mode = mode;
        apply();
        // A new App per mode, so that nothing kept from the frame drawn in the previous mode can
        // be reused.
        app_ = App{};
        show(long_answer(1));
        app_.focus = Focus::Line;
        draw(80, 12);
        // Confirms that the cell belongs to the underline before its style is judged; a cell of
        // the plain rule would make the checks below meaningless.
        ASSERT_EQ(buffer_.at(2, 1).symbol(), "\u2501");
        const term::Cell& underline = buffer_.at(2, 1);
        EXPECT_EQ(underline.fg, term::TermColor{});
        EXPECT_TRUE(underline.modifiers.has(Modifier::bold));
        EXPECT_FALSE(underline.modifiers.has(Modifier::dim));
        // The rule beside it keeps its own look.
        EXPECT_EQ(buffer_.at(30, 1).fg, rule_style(Rule::separator, look_).fg.value_or(term::TermColor{}));
    }
}

TEST_F(AnswerView, NarrowAreasShortenTabsAndDropChips) {
    show(long_answer(1, Status::partial));
    app_.list.entries.back().from_saved = true;
    // Saved just now, so the age in the chip is the fixed wording of "tui-ago-now", which the
    // expected chip below is built from.
    app_.list.entries.back().at = unix_now();
    const std::string tabs_full = "1 " + view_msg("tui-tab-result") + "   2 " + view_msg("tui-tab-steps");
    const std::string full_width = "1 " + view_msg("tui-tab-result") + "2 " + view_msg("tui-tab-steps") + "3 " +
                                   view_msg("tui-tab-tex") + "4 " + view_msg("tui-tab-details");
    // The width of the four labels without the gaps between them. The tests work from this sum, so
    // they hold for other wordings of the titles.
    const auto labels = static_cast<std::uint16_t>(term::display_width(full_width));
    // Exactly the four labels plus 21 from x + 2: full labels.
    draw(static_cast<std::uint16_t>(labels + 21 + 2), 8);
    EXPECT_TRUE(has(0, tabs_full)) << rows_[0];
    // One column less: only the selected tab keeps its title.
    draw(static_cast<std::uint16_t>(labels + 21 + 1), 8);
    // The numbers of the other tabs stay, as they are the shortest form that still tells them
    // apart. The selected tab keeps its title so the reader can see what is shown.
    EXPECT_TRUE(has(0, "1 " + view_msg("tui-tab-result") + "   2   3   4")) << rows_[0];

    const std::string status = " \u25D0 partial ";
    const std::string saved =
        " " + render_text_to_string(Text::message("tui-saved-chip").arg("age", view_msg("tui-ago-now"))) + " ";
    const std::string copy = " " + view_msg("tui-copy") + " ";
    const auto w = [](const std::string& s) { return static_cast<std::uint16_t>(term::display_width(s)); };
    // Where the drawn tabs end, with full labels and with numbers only.
    const auto full_end = static_cast<std::uint16_t>(2 + labels + 9);
    // Full labels have three gaps of three columns, hence 9. With numbers only, the other three
    // tabs take a gap and one digit each, hence 3 * 4 = 12. The 2 is the left margin.
    const auto short_end = static_cast<std::uint16_t>(2 + w("1 " + view_msg("tui-tab-result")) + 12);
    const std::uint16_t all = w(status) + w(saved) + w(copy);
    struct Case {
        std::uint16_t width;
        bool status, saved, copy;
    };
    // The chips need two columns beyond their own widths. Cases one and two differ by a single
    // column and lose the copy button; three and four likewise lose the saved chip; in the last
    // the status goes too. The status is thus the last to give way.
    for (const Case& c : std::vector<Case>{
             {static_cast<std::uint16_t>(full_end + all + 2), true, true, true},
             {static_cast<std::uint16_t>(full_end + all + 1), true, true, false},
             {static_cast<std::uint16_t>(short_end + w(status) + w(saved) + 2), true, true, false},
             {static_cast<std::uint16_t>(short_end + w(status) + w(saved) + 1), true, false, false},
             {static_cast<std::uint16_t>(short_end + w(status) + 1), false, false, false},
         }) {
        draw(c.width, 8);
        EXPECT_EQ(has(0, status), c.status) << c.width << ": " << rows_[0];
        EXPECT_EQ(has(0, saved), c.saved) << c.width << ": " << rows_[0];
        EXPECT_EQ(has(0, copy), c.copy) << c.width << ": " << rows_[0];
    }
    // A tab that would pass the right edge is left out with those after it.
    app_.answer.tab = AnswerTab::Details;
    // The first three numbers end at column 11, with the margin. The fourth tab would need a gap,
    // its number and its title, which do not fit in 14 columns, so it is left out even though it
    // is the selected one.
    draw(14, 8);
    EXPECT_TRUE(rows_[0].starts_with("  1   2   3")) << rows_[0];
    EXPECT_FALSE(has(0, view_msg("tui-tab-details")));
}

TEST_F(AnswerView, AFailureShowsTheErrorTabAndTheCopyButton) {
    HistoryEntry entry;
    entry.query = "f(";
    entry.outcome.value = EntryOutcome::Failed{{{"bad", true}}};
    app_.list.entries.push_back(std::move(entry));
    // The index of the single entry; it is set by hand because show() builds answers only.
    app_.list.shown = 0;
    draw(80, 8);
    // A failure has one unnumbered tab in place of the four, so there is nothing to switch to and
    // no tab region to click. The copy button stays, since the error text can be copied.
    EXPECT_TRUE(rows_[0].starts_with("  " + view_msg("tui-tab-error"))) << rows_[0];
    EXPECT_FALSE(has(0, "\u2718"));
    EXPECT_TRUE(has(0, view_msg("tui-copy")));
    EXPECT_FALSE(has_region(click::Tab{0}));
    EXPECT_EQ(buffer_.at(2, 1).fg, term::TermColor::named(term::TermColor::Kind::red));
}

TEST_F(AnswerView, StatusChipsByStatus) {
    show(long_answer(1));
    draw(80, 8);
    // Solved is the normal case and gets no chip; the status is shown when there is something to
    // warn of.
    EXPECT_FALSE(has(0, "\u25CF"));
    // Changes the status of the entry already drawn, so the title has to follow it on the next
    // frame.
    std::get<EntryOutcome::Answer>(app_.list.entries.back().outcome.value).response->status = Status::cut;
    draw(80, 8);
    const std::size_t at = rows_[0].find(" \u25D0 cut ");
    ASSERT_NE(at, std::string::npos) << rows_[0];
    // Turns the byte offset into a column by measuring the text before the chip, then adds 1 to
    // step over the chip's leading blank and land on its sign.
    const std::uint16_t column = static_cast<std::uint16_t>(term::display_width(rows_[0].substr(0, at)) + 1);
    EXPECT_EQ(buffer_.at(column, 0).fg, term::TermColor::named(term::TermColor::Kind::yellow));
    EXPECT_TRUE(buffer_.at(column, 0).modifiers.has(Modifier::bold));
}

TEST_F(AnswerView, EmptySecondTabsAreMutedButClickable) {
    // This answer has no steps. Its second tab is dimmed to say so, but keeps its region, because
    // the tab still explains why it is empty.
    show(long_answer(1));
    draw(80, 8);
    const std::size_t at = rows_[0].find(view_msg("tui-tab-steps"));
    ASSERT_NE(at, std::string::npos);
    EXPECT_TRUE(buffer_.at(static_cast<std::uint16_t>(at), 0).modifiers.has(Modifier::dim));
    EXPECT_TRUE(has_region(click::Tab{1}));

    // For an ask the same second place holds the queries, so the label changes while the target
    // stays Tab{1}.
    show_ask("why?");
    draw(80, 8);
    const std::size_t queries = rows_[0].find(view_msg("tui-tab-queries"));
    ASSERT_NE(queries, std::string::npos) << rows_[0];
    EXPECT_TRUE(buffer_.at(static_cast<std::uint16_t>(queries), 0).modifiers.has(Modifier::dim));
    EXPECT_TRUE(has_region(click::Tab{1}));
}

TEST_F(AnswerView, WelcomeExamplesAreColouredAsQueries) {
    // No entry has been added, so the view falls back to the welcome text.
    draw(80, 20);
    EXPECT_TRUE(has(0, view_msg("tui-title-welcome")));
    const auto lines = answer_lines(app_, 77, look_);
    const auto text_of = [](const term::TextLine& line) {
        std::string s;
        for (const auto& run : line.runs) s += run.text;
        return s;
    };
    std::size_t coloured = 0;
    bool keys_line = false;
    for (const auto& line : lines) {
        if (text_of(line) == "F1 lists every key.") {
            keys_line = true;
            // A single run shows that this sentence was not taken for an example and coloured.
            EXPECT_EQ(line.runs.size(), 1u);
        }
        // A coloured example is its two-blank indent as one run, followed by the several runs of a
        // highlighted query; plain sentences do not reach more than two runs.
        if (line.runs.size() > 2 && line.runs[0].text == "  ") ++coloured;
    }
    EXPECT_TRUE(keys_line);
    EXPECT_EQ(coloured, 2u);

    app_.input.mode = Mode::Ask;
    std::vector<std::string> examples;
    std::vector<bool> styled;
    for (const auto& line : answer_lines(app_, 77, look_)) {
        const std::string text = text_of(line);
        // Exactly two blanks mark an example; the second test leaves out lines that are indented
        // further.
        if (text.starts_with("  ") && !text.starts_with("   ")) {
            examples.push_back(text);
            styled.push_back(line.runs.size() > 1);
        }
    }
    ASSERT_EQ(examples.size(), 2u);
    // The first example is a question in words, without a parenthesis, and stays in one run. The
    // second is split into runs like a query, so both kinds must come through.
    EXPECT_EQ(examples[0].find('('), std::string::npos);
    EXPECT_FALSE(styled[0]);
    EXPECT_TRUE(styled[1]);
}

// The body is kept between frames, so a stale one could be drawn after a change. The steps alter
// one thing at a time, the input line, the tab and the answer, and look for the new body after
// each.
TEST_F(AnswerView, TheKeptBodyFollowsTheLineTheTabAndANewAnswer) {
    QueryResponse first;
    first.status = Status::solved;
    first.id = "a1";
    first.result = protocol::Rendered{"first_result", std::nullopt};
    show(first, "integrate(x, x)");
    draw(80, 12);
    // Rows 0 and 1 are the title, so row 2 is the first row of the body.
    EXPECT_TRUE(has(2, "first_result")) << rows_[2];
    // Another line on the input shows the query above the answer.
    app_.input.line = "x";
    draw(80, 12);
    EXPECT_TRUE(has(2, "integrate(x, x)")) << rows_[2];
    app_.answer.tab = AnswerTab::Steps;
    draw(80, 12);
    EXPECT_TRUE(has(2, view_msg("tui-no-steps-asked"))) << rows_[2];
    app_.answer.tab = AnswerTab::Result;
    QueryResponse second = first;
    // The new answer has its own id as well as new text, while the entry and its place in the list
    // stay the same.
    second.id = "a2";
    second.result->input = "second_result";
    *std::get<EntryOutcome::Answer>(app_.list.entries.back().outcome.value).response = second;
    draw(80, 12);
    // The input line is still "x", so the query is on row 2 and a blank on row 3, which puts the
    // answer on row 4.
    EXPECT_FALSE(has(4, "first_result"));
    EXPECT_TRUE(has(4, "second_result")) << rows_[4];
}

// The rows of an ask's Result tab, kept between frames while its text
// streams in piece by piece, are those of the text so far built whole, and
// never show more of the key than its mask does.
TEST_F(AnswerView, AStreamedAskShowsWhatItsWholeTextShowsWithTheKeyMasked) {
    constexpr std::string_view key = "sk-live-0123456789abcdef";
    look_.settings.math = ui::appearance::MathStyle::automatic;
    apply();
    const std::string k(key);
    // The first text mixes a heading, inline and display maths, bold and a list, with a $$ that is
    // not closed and trailing blank lines. The second repeats the key in prose and in code and
    // ends on it. The third has no place to break: 300 letters take four rows of 77.
    const std::vector<std::string> texts = {
        "  # Result\n\nThe integral is $x^2/2$, by **parts**.\n\n$$\n\\int x\\,dx = \\frac{x^2}{2}\n$$\n"
        "- done $$ open\nstill $a$\n\n\n",
        "Your key " + k + " was sent.\n\nIt is `" + k + "`, and " + k,
        std::string(300, 'x'),
    };
    for (const std::string& text : texts) {
        // A new App per text, so the rows kept for one text do not carry into the next. Within a
        // text it stays the same, which is what puts the kept rows to the test.
        app_ = App{};
        app_.secret = key;
        ask::AskOutcome& outcome = show_ask("why?");
        // Runs one step past the last character. The steps before add one byte each, so marks,
        // formulas and the key are all seen half-written; the extra step finishes the ask, with
        // the key masked in the text itself.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size()) {
                outcome.text += text[i];
            } else {
                outcome.finished = true;
                outcome.text = platform::mask_secret(outcome.text, key);
            }
            // The reference: the lines for the text so far, wrapped to 77 cells without the help
            // of the kept rows.
            std::vector<term::TextLine> whole;
            for (const term::TextLine& line : answer_lines(app_, 77, look_))
                for (term::TextLine& row : ui::canvas::wrap_cells(line, 77)) whole.push_back(std::move(row));
            const std::vector<term::TextLine> kept = answer_rows(app_, 77, look_);
            // Stops at the first difference and prints the text before the current character,
            // which tells how far the stream had come.
            ASSERT_EQ(kept, whole) << text.substr(0, i);
            for (const term::TextLine& row : kept) {
                std::string shown;
                for (const term::TextRun& run : row.runs) shown += run.text;
                // Checks row by row for the first nine characters of the key. It runs at every
                // step, so it also covers the moments when the key has arrived only in part.
                ASSERT_EQ(shown.find(key.substr(0, 9)), std::string::npos) << shown;
            }
        }
    }
}

TEST(ExampleLines, OnlyTwoSpacesAParenthesisAndNoDoubleSpace) {
    struct Case {
        const char* line;
        bool query;
    };
    // Beside the plain match, the cases break one condition each: three blanks, one blank, a
    // double space inside, and no parenthesis. The last starts with a tab and a blank and still
    // counts.
    for (const Case& c : std::vector<Case>{{"  f(x)", true},
                                           {"   f(x)", false},
                                           {" f(x)", false},
                                           {"  f(x)  g", false},
                                           {"  plain words", false},
                                           {"\t f(x)", true}}) {
        const term::TextLine line = example_lines(c.line);
        // The first run must be exactly two blanks, so the tab of the last case has to come out as
        // a blank for it to pass.
        const bool query = !line.runs.empty() && line.runs[0].text == "  " && line.runs.size() > 1;
        EXPECT_EQ(query, c.query) << c.line;
    }
}

}  // namespace
}  // namespace tessarin::tui::view

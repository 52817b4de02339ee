// The input line: its keys, recall, the live check and the completion menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assist/completion.hpp"
#include "assist/signature_help.hpp"
#include "src/tui/app.hpp"
#include "src/tui/header_footer.hpp"

namespace tessarin::tui {
namespace {

using term::KeyCode;

// Types `text` one character at a time as plain keys.
void type_into(App& app, std::u32string_view text) {
    // Going through edit_line runs what a real key press would, including the live check and the
    // completions. The line itself is stored as UTF-8, so one character here may move the cursor
    // by several bytes.
    for (const char32_t c : text) app.input.edit_line(app, KeyCode::character, c, false, false);
}

Action press(App& app, KeyCode code) { return app.input.edit_line(app, code, 0, false, false); }
// A Ctrl combination arrives as a character key with the fourth argument set; press leaves that
// flag off and passes no character.
Action press_ctrl(App& app, char32_t c) { return app.input.edit_line(app, KeyCode::character, c, true, false); }

// Sets the fields directly, so neither the check nor the completions have run: findings, signature
// and menu are empty until a key or an explicit call fills them. The cursor is a byte offset and
// defaults to the end of the line.
App line_app(std::string line, std::size_t cursor = std::string::npos) {
    App app;
    app.input.line = std::move(line);
    app.input.cursor = cursor == std::string::npos ? app.input.line.size() : cursor;
    return app;
}

// The entry holds an answer object, if an empty one, unlike one made by HistoryEntry::stored.
// Recall depends on that difference: it brings back the options of the first kind only.
HistoryEntry line_answer_entry(std::string query, QueryOptions options) {
    HistoryEntry entry;
    entry.query = std::move(query);
    entry.outcome.value = EntryOutcome::Answer{std::make_unique<protocol::QueryResponse>()};
    entry.options = options;
    return entry;
}

// Start and end are byte offsets of the text to replace. The kind defaults to Function, which
// makes accepting the item add a parenthesis.
CompletionItem line_item(std::string label, std::uint32_t start, std::uint32_t end,
                         assist::CompletionKind kind = assist::CompletionKind::Function) {
    CompletionItem item;
    item.label = std::move(label);
    item.replace_start = start;
    item.replace_end = end;
    item.kind = kind;
    return item;
}

TEST(InputLineKeys, AfterSendingTheFirstCharacterStartsANewLine) {
    App app;
    type_into(app, U"1+1");
    EXPECT_EQ(press(app, KeyCode::enter), (Action{Action::Query{"1+1", false}}));
    // Sending leaves the text in place and marks it as sent; the mark is what lets the next
    // character replace the line.
    EXPECT_TRUE(app.input.line_from_entry);
    // Keys that only look around keep the sent line replaceable.
    press(app, KeyCode::page_up);
    press(app, KeyCode::esc);
    EXPECT_TRUE(app.input.line_from_entry);
    // The first character replaces "1+1" and clears the mark, so the second one is appended as
    // usual.
    type_into(app, U"2");
    EXPECT_EQ(app.input.line, "2");
    type_into(app, U"3");
    EXPECT_EQ(app.input.line, "23");
    EXPECT_EQ(app.input.cursor, 2u);
}

TEST(InputLineKeys, CtrlWDeletesTheWordOrTheSignBeforeTheCursor) {
    struct Case {
        const char* line;
        std::size_t cursor;
        const char* after;
    };
    // Blanks before the cursor go first, then either a whole word or a single sign: "f(x)  " loses
    // two blanks and the ")". Dot and underscore belong to a word, so "a.b_c2" goes in one press.
    // Letters of other scripts count as well; the three Greek letters take two bytes each, which
    // puts the cursor at 4 + 6 = 10.
    for (const Case& c : std::vector<Case>{
             {"sin(co", 6, "sin("},
             {"f(x)  ", 6, "f(x"},
             {"   ", 3, ""},
             {"x + \u03B1\u03B2\u03B3", 10, "x + "},
             {"1 + \u65E5\u672C", 10, "1 + "},
             {"y = a.b_c2  ", 12, "y = "},
             // Only what stands before the cursor goes.
             {"foo barbaz", 7, "foo baz"},
         }) {
        App app = line_app(c.line, c.cursor);
        press_ctrl(app, U'w');
        EXPECT_EQ(app.input.line, c.after) << c.line;
        // The text behind the cursor is untouched, so the new cursor is the new length less that
        // tail. For "foo barbaz" at 7 the tail is 3 bytes and the result 7, which gives 4.
        EXPECT_EQ(app.input.cursor, std::string_view(c.after).size() - (std::string_view(c.line).size() - c.cursor))
            << c.line;
    }
}

TEST(InputLineKeys, MovingAndDeletingGoByWholeCharacters) {
    // "a", "é" (2 bytes), "😀" (4 bytes).
    App app = line_app("a\u00E9\U0001F600");
    press(app, KeyCode::backspace);
    EXPECT_EQ(app.input.line, "a\u00E9");
    press(app, KeyCode::left);
    // The cursor stood at byte 3, behind the two-byte "é", and one step takes it to 1. Stopping at
    // 2 would split the character and break the UTF-8.
    EXPECT_EQ(app.input.cursor, 1u);
    press(app, KeyCode::delete_);
    EXPECT_EQ(app.input.line, "a");
    press(app, KeyCode::delete_);  // at the end: nothing
    EXPECT_EQ(app.input.line, "a");
    press(app, KeyCode::home);
    press(app, KeyCode::backspace);  // at the start: nothing
    EXPECT_EQ(app.input.line, "a");
    type_into(app, U"\u00FC");
    EXPECT_EQ(app.input.line, "\u00FCa");
    EXPECT_EQ(app.input.cursor, 2u);
    // The line is three bytes long here. Right goes from 2 to 3, Ctrl-A to 0, Ctrl-E back to 3,
    // and Left to 2, so that Ctrl-U removes just the "ü" before the cursor.
    press(app, KeyCode::right);
    press_ctrl(app, U'a');
    EXPECT_EQ(app.input.cursor, 0u);
    press_ctrl(app, U'e');
    EXPECT_EQ(app.input.cursor, 3u);
    press(app, KeyCode::left);
    press_ctrl(app, U'u');
    EXPECT_EQ(app.input.line, "a");
    EXPECT_EQ(app.input.cursor, 0u);
    // A control character never enters the line.
    app.input.insert_at_cursor(U'\x1b');
    EXPECT_EQ(app.input.line, "a");
}

TEST(InputLineKeys, LeftAndDownOnAnEmptyLineWithAnAnswerTurnToTheAnswer) {
    App app;
    app.list.entries.push_back(line_answer_entry("x", {}));
    app.list.shown = 0;
    // A scroll other than zero, so that the reset on changing tabs can be seen.
    app.answer.scroll = 4;
    press(app, KeyCode::left);
    // Left from the first tab goes round to the last one, and Right comes back the same way.
    EXPECT_EQ(app.answer.tab, AnswerTab::Details);
    EXPECT_EQ(app.answer.scroll, 0);
    press(app, KeyCode::right);
    EXPECT_EQ(app.answer.tab, AnswerTab::Result);
    // With Ctrl the key stays the cursor's.
    app.input.edit_line(app, KeyCode::right, 0, true, false);
    EXPECT_EQ(app.answer.tab, AnswerTab::Result);
    press(app, KeyCode::down);
    EXPECT_EQ(app.focus, Focus::Answer);

    // The focus is put back by hand so that the last check can show Down leaving it alone. With
    // text in the line, Left belongs to the cursor and the tab stays as it was.
    app.focus = Focus::Line;
    app.input.line = "ab";
    app.input.cursor = 2;
    press(app, KeyCode::left);
    EXPECT_EQ(app.input.cursor, 1u);
    EXPECT_EQ(app.answer.tab, AnswerTab::Result);
    press(app, KeyCode::down);
    EXPECT_EQ(app.focus, Focus::Line);
}

TEST(InputLineKeys, PageKeysScrollTheAnswerWithinItsRows) {
    App app = line_app("x");
    // A page is 8 rows here. Two steps down would reach 16 and are held to 10; two steps up pass 2
    // and would reach -6, held to 0.
    app.answer.scroll_max = 10;
    press(app, KeyCode::page_down);
    EXPECT_EQ(app.answer.scroll, 8);
    press(app, KeyCode::page_down);
    EXPECT_EQ(app.answer.scroll, 10);
    press(app, KeyCode::page_up);
    press(app, KeyCode::page_up);
    EXPECT_EQ(app.answer.scroll, 0);
}

TEST(InputLineSubmit, EnterSendsTheTrimmedTextOnceAndNothingForBlanks) {
    App app = line_app("   ");
    EXPECT_EQ(press(app, KeyCode::enter), Action{});
    // A blank line is neither marked as sent nor recorded, so Enter leaves no trace of it.
    EXPECT_FALSE(app.input.line_from_entry);
    EXPECT_TRUE(app.input.query_recall.empty());

    app = line_app("  x + 1  ");
    // The list runs from oldest to newest. Sending a text already in it moves that text to the
    // end, so "x + 1" is not listed twice.
    app.input.query_recall = {"x + 1", "y"};
    EXPECT_EQ(press(app, KeyCode::enter), (Action{Action::Query{"x + 1", false}}));
    EXPECT_EQ(app.input.query_recall, (std::vector<std::string>{"y", "x + 1"}));

    // Nothing is sent while an answer is awaited.
    app = line_app("x");
    // Enter returns an empty action while waiting, and the text must not enter the recall list
    // either, since it was not sent.
    app.waiting = true;
    EXPECT_EQ(press(app, KeyCode::enter), Action{});
    EXPECT_TRUE(app.input.query_recall.empty());

    app = line_app("what is pi?");
    app.input.mode = Mode::Ask;
    EXPECT_EQ(press(app, KeyCode::enter), (Action{Action::Ask{"what is pi?"}}));
    // Questions and queries have separate lists, so one mode does not bring up the texts of the
    // other.
    EXPECT_EQ(app.input.ask_recall, (std::vector<std::string>{"what is pi?"}));
    EXPECT_TRUE(app.input.query_recall.empty());
}

TEST(InputLineRecall, UpStopsAtTheOldestAndDownReturnsTheTypedLine) {
    App app = line_app("typed");
    // Recall counts back from the newest: 0 is "new" and 1 is "old". The third Up finds nothing
    // older and stays at 1. The question in the other list must not turn up on the way.
    app.input.query_recall = {"old", "new"};
    app.input.ask_recall = {"a question"};
    press(app, KeyCode::up);
    EXPECT_EQ(app.input.line, "new");
    EXPECT_EQ(app.input.cursor, 3u);
    press(app, KeyCode::up);
    press(app, KeyCode::up);
    EXPECT_EQ(app.input.line, "old");
    EXPECT_EQ(app.input.recall, 1u);
    press(app, KeyCode::down);
    EXPECT_EQ(app.input.line, "new");
    press(app, KeyCode::down);
    EXPECT_EQ(app.input.line, "typed");
    EXPECT_EQ(app.input.cursor, 5u);
    EXPECT_FALSE(app.input.recall);
    // The typed line is set aside while older ones are shown; once it is back, the saved copy is
    // emptied.
    EXPECT_TRUE(app.input.unsent_line.empty());

    // An edit makes the recalled text an ordinary line.
    press(app, KeyCode::up);
    // Typing ends the recall but keeps the text, so the Down that follows has no newer line to go
    // to and "new!" stays.
    type_into(app, U"!");
    EXPECT_FALSE(app.input.recall);
    press(app, KeyCode::down);
    EXPECT_EQ(app.input.line, "new!");

    App empty = line_app("typed");
    press(empty, KeyCode::up);
    EXPECT_EQ(empty.input.line, "typed");
    EXPECT_FALSE(empty.input.recall);
}

TEST(InputLineRecall, ShowsTheEntryOfTheTextAndBringsBackItsOptions) {
    App app;
    // Values picked to be told from a fresh App, so that the comparison at the end fails if recall
    // leaves one of these options behind.
    QueryOptions made;
    made.steps = true;
    made.alternatives_on = true;
    made.alternatives = 3;
    made.why = true;
    made.effort = protocol::EffortChoice{protocol::EffortChoice::Credits{250}};
    app.list.entries.push_back(line_answer_entry("diff(x^2, x)", made));
    app.list.entries.push_back(
        HistoryEntry::stored(Record{1, "sin(x)", protocol::Status::solved, "", std::nullopt, false}, QueryOptions{}));
    // These texts equal the queries of the two entries; that match is how recall finds which entry
    // to show.
    app.input.query_recall = {"diff(x^2, x)", "sin(x)"};
    app.steps = false;

    // A stored entry is shown, but its options are only those of the start.
    press(app, KeyCode::up);
    EXPECT_EQ(app.list.shown, 1u);
    EXPECT_FALSE(app.steps);

    press(app, KeyCode::up);
    EXPECT_EQ(app.list.shown, 0u);
    // query_options gathers the App's current settings, so equality means that recall wrote the
    // entry's options back into them.
    EXPECT_EQ(app.query_options(), made);
}

TEST(InputLineCheck, QueryLinesAreCheckedUpTo4096Bytes) {
    App app;
    // The check runs with the keys here; no call to check_line is needed.
    type_into(app, U"integrat(");
    EXPECT_FALSE(app.input.diagnostics.empty());

    const std::string open = "sin(";
    // The open parenthesis gives a finding whenever the line is checked, and the blanks only set
    // the length. At 4096 bytes in total the line is still checked; at 5000 it is skipped, and
    // neither findings nor a signature are produced.
    app = line_app(open + std::string(4096 - open.size(), ' '));
    app.input.check_line();
    EXPECT_FALSE(app.input.diagnostics.empty());
    app = line_app(open + std::string(5000 - open.size(), ' '));
    app.input.check_line();
    EXPECT_TRUE(app.input.diagnostics.empty());
    EXPECT_FALSE(app.input.signature);

    app = line_app("integrate(x, ");
    app.input.check_line();
    ASSERT_TRUE(app.input.signature);
    // One comma stands before the cursor, so the second parameter, index 1, is active.
    EXPECT_EQ(app.input.signature->active_parameter, 1u);
}

TEST(InputLineCheck, AskModeHasNoCheckSignatureOrMenuAndTabMovesTheFocus) {
    App app;
    app.input.mode = Mode::Ask;
    app.list.entries.push_back(line_answer_entry("x", {}));
    app.list.shown = 0;
    // In query mode "integrat(" gives a finding and two letters bring up the menu, so this text
    // would show it if the mode were ignored.
    type_into(app, U"integrat(co");
    EXPECT_TRUE(app.input.diagnostics.empty());
    EXPECT_FALSE(app.input.signature);
    EXPECT_TRUE(app.input.completions.empty());
    press(app, KeyCode::tab);
    EXPECT_EQ(app.focus, Focus::Answer);
    EXPECT_EQ(app.input.line, "integrat(co");
}

TEST(InputLineCompletion, TheMenuComesAtTwoLettersAndTabCompletesOne) {
    App app;
    type_into(app, U"s");
    EXPECT_TRUE(app.input.completions.empty());
    type_into(app, U"i");
    EXPECT_FALSE(app.input.completions.empty());
    EXPECT_LE(app.input.completions.size(), 6u);
    // Items can be listed while the menu is still closed. The flag is set when Up or Down marks an
    // item, and until then Enter sends the line.
    EXPECT_FALSE(app.input.menu_open);

    app = App{};
    type_into(app, U"s");
    // The expected word is taken from the completion source itself, so the test holds whatever
    // name comes first for "s". Tab works from one letter on, although the menu waits for two.
    const auto candidates = assist::complete_input("s", 1, assist::Language::English);
    ASSERT_FALSE(candidates.empty());
    press(app, KeyCode::tab);
    const CompletionItem& first = candidates.front();
    const std::string expected = first.label + (first.kind == assist::CompletionKind::Function ? "(" : "");
    EXPECT_EQ(app.input.line, expected);
    EXPECT_EQ(app.input.cursor, expected.size());
    EXPECT_FALSE(app.input.menu_open);
    EXPECT_TRUE(app.input.completions.empty());

    // A word whose only candidate is itself (a name of the input) offers nothing.
    app = line_app("qqqq");
    app.input.update_completions(2);
    EXPECT_TRUE(app.input.completions.empty());
}

TEST(InputLineCompletion, AcceptingAddsAParenthesisOnlyWhereNoneFollows) {
    struct Case {
        const char* line;
        CompletionItem item;
        const char* after;
        std::size_t cursor;
    };
    using assist::CompletionKind;
    // The range of the item decides what is replaced, not the cursor. In "co(x)" a parenthesis
    // follows, so none is added and the cursor stops before it, at 3. In "co x" a blank follows,
    // so "cos(" goes in and the cursor stands at 4. A constant gets none. The range 2 to 99 is
    // held to the 4 bytes of "x+si".
    for (const Case& c : std::vector<Case>{
             {"co(x)", line_item("cos", 0, 2), "cos(x)", 3},
             {"co x", line_item("cos", 0, 2), "cos( x", 4},
             {"1+co", line_item("cos", 2, 4), "1+cos(", 6},
             {"1+p", line_item("pi", 2, 3, CompletionKind::Constant), "1+pi", 4},
             // A range past the end of the line is held to it.
             {"x+si", line_item("sin", 2, 99), "x+sin(", 6},
         }) {
        App app = line_app(c.line, 2);
        app.input.completions = {c.item};
        app.input.menu_open = true;
        app.input.line_from_entry = true;
        app.input.accept_completion();
        EXPECT_EQ(app.input.line, c.after) << c.line;
        EXPECT_EQ(app.input.cursor, c.cursor) << c.line;
        EXPECT_TRUE(app.input.completions.empty()) << c.line;
        EXPECT_FALSE(app.input.menu_open) << c.line;
        // Accepting is an edit like typing, so the line no longer counts as sent and the next
        // character will not replace it.
        EXPECT_FALSE(app.input.line_from_entry) << c.line;
    }
}

TEST(InputLineCompletion, UpAndDownOpenTheMenuAndReachEveryItem) {
    // The menu as the check leaves it: shown, nothing marked yet.
    const auto menu_app = [] {
        App app = line_app("co", 2);
        app.input.completions = {line_item("cos", 0, 2), line_item("cosh", 0, 2), line_item("cot", 0, 2)};
        return app;
    };
    struct Case {
        std::string_view name;
        std::vector<KeyCode> keys;
        std::size_t choice;
        const char* accepted;
    };
    using K = KeyCode;
    // The first key marks an end of the list, Down the first item and Up the last; after that the
    // choice wraps. With three items, four presses of Down go 0, 1, 2, 0.
    for (const Case& c : std::vector<Case>{
             {"Down marks the first", {K::down}, 0, "cos("},
             {"Up marks the last", {K::up}, 2, "cot("},
             {"Down again", {K::down, K::down}, 1, "cosh("},
             {"round past the last", {K::down, K::down, K::down, K::down}, 0, "cos("},
             {"back past the first", {K::down, K::up}, 2, "cot("},
         }) {
        for (const K accept : {K::tab, K::back_tab, K::enter}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(accept)));
            App app = menu_app();
            for (const K key : c.keys) press(app, key);
            EXPECT_TRUE(app.input.menu_open);
            EXPECT_EQ(app.input.completion_choice, c.choice);
            // Marking an item leaves the line alone; the text changes only on accepting.
            EXPECT_EQ(app.input.line, "co");
            // The footer says how to go on.
            term::Buffer footer(term::Rect(0, 0, 80, 1));
            view::draw_footer(footer, app, term::Rect(0, 0, 80, 1), view::Appearance{});
            EXPECT_TRUE(footer.rows()[0].starts_with("Up/Down choose")) << footer.rows()[0];
            // With the menu open Enter takes the item and returns an empty action, so the
            // unfinished line is not sent.
            EXPECT_EQ(press(app, accept), Action{});
            EXPECT_EQ(app.input.line, c.accepted);
            EXPECT_FALSE(app.input.menu_open);
        }
    }

    // Esc closes it and keeps the line.
    App app = menu_app();
    press(app, KeyCode::down);
    press(app, KeyCode::esc);
    EXPECT_TRUE(app.input.completions.empty());
    EXPECT_FALSE(app.input.menu_open);
    EXPECT_EQ(app.input.line, "co");
    // Closed, Tab takes the first item at once, and Enter sends the line.
    app = menu_app();
    press(app, KeyCode::tab);
    EXPECT_EQ(app.input.line, "cos(");
    app = menu_app();
    EXPECT_EQ(press(app, KeyCode::enter), (Action{Action::Query{"co", false}}));
}

TEST(InputLineCompletion, ANumberBeforeTheCursorIsNoName) {
    // Each text ends in a digit, and some in two, which would be long enough for the menu if
    // digits counted as letters. The last one uses digits outside ASCII.
    for (const std::u32string_view typed : {U"x^2 + 12", U"12", U"x + 1.5", U"3", U"x + \u0661\u0662"}) {
        App app;
        type_into(app, typed);
        const std::string line = app.input.line;
        EXPECT_TRUE(app.input.completions.empty()) << line;
        // Tab has nothing to complete either: it moves the focus on.
        press(app, KeyCode::tab);
        EXPECT_EQ(app.input.line, line);
    }
    // A name after a number still completes.
    App app;
    // The word starts after the sign, so the "2" before it does not keep "si" from being
    // completed.
    type_into(app, U"2*si");
    EXPECT_FALSE(app.input.completions.empty());
}

TEST(InputLineLabels, EffortLabelFollowsTheAccountAndExamplesTheMode) {
    App app;
    EXPECT_EQ(app.effort_label(), "default");
    app.caller = protocol::CallerLimits{};
    // The level in brackets comes from the account's limits and shows while no effort has been
    // chosen in the App.
    app.caller->effort = protocol::Effort::deep;
    EXPECT_EQ(app.effort_label(), "default (deep)");
    EXPECT_EQ(app.examples(false).front(), "integrate(x*exp(x), x)");
    // The argument selects the examples for questions; false gives those for queries.
    EXPECT_EQ(app.examples(true).size(), 3u);
    EXPECT_NE(app.examples(true).front(), app.examples(false).front());
}

}  // namespace
}  // namespace tessarin::tui

/*
 * Drives the workbench's RunLoop with made-up keys, mouse presses, pastes, ticks and service
 * results, and checks the App state, the returned Step and the files that come out. Most tests
 * build a LoopBench and hand events straight to handle, where no frame is drawn; the RunLoopRun
 * tests queue events in an EventChannel and let run take them, counting calls of the draw
 * callback. The services start nothing, so a test first starts a task, takes its number from the
 * loop and then delivers the result event itself. The burst tests compare a queued run with a
 * second bench fed one message at a time. The last groups check what is saved to disk and that a
 * secret key shows up masked wherever an answer repeats it.
 */
#include "src/tui/run_loop.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/secret_mask.hpp"
#include "protocol/error.hpp"
#include "src/tui/answer_tabs.hpp"
#include "src/tui/frame.hpp"
#include "l10n/render.hpp"
#include "src/ui/usage.hpp"
#include "term/width.hpp"
#include "tests/tui/tui_folder.hpp"

namespace tessarin::tui {
namespace {

using term::KeyCode;
using term::KeyModifier;

// The character travels as the plain lower-case letter with the control modifier beside it, not as
// a control code: Ctrl-C is U'c' plus control. Callers pass the lower-case letter.
term::KeyEvent ctrl_key(char32_t c) { return {KeyCode::character, KeyModifier::control, term::KeyKind::press, c}; }
// The character field stays 0 and the number goes in the field after it, so F7 is told from F1 by
// n alone.
term::KeyEvent f_key(std::uint8_t n) { return {KeyCode::function, KeyModifier::none, term::KeyKind::press, 0, n}; }

// A solved entry that differs from the others by its query. Tests list one and set list.shown to
// its index when they need an answer on the screen.
HistoryEntry stored_entry(std::string query) {
    return HistoryEntry::stored(Record{1, std::move(query), protocol::Status::solved, "", std::nullopt, false}, {});
}

// A workbench whose history and answers live in a folder of its own.
struct LoopBench {
    tui_testing::TuiFolder folder;
    platform::ManualClock clock;
    App app;
    // Built from app and clock, so it has to stay declared after both: members are initialised in
    // the order of their declaration and destroyed in reverse, which keeps the two alive for as
    // long as the loop is.
    RunLoop loop{app, clock};

    LoopBench() {
        // Both paths lie in the bench's own folder, with the answers in a subfolder. Tests can
        // therefore plant a history file before a key is pressed, and stored_text finds what was
        // written by walking this one folder.
        app.store.config_dir = folder.path();
        app.store.answers_dir = folder.path() / "answers";
        LoopServices services;
        // Carries the query text over and ignores the flags, so the request doesn't depend on the
        // options a test has set.
        services.build_request = [](std::string text, const cli::QueryFlags&) {
            protocol::QueryRequest request;
            request.query = std::move(text);
            return request;
        };
        // Accepts whatever question it gets; an ask in these tests is not turned away at this
        // step.
        services.check_question = [](std::string_view question, const cli::QueryFlags&) {
            api::AskRequest request;
            request.text = std::string(question);
            return std::expected<api::AskRequest, CliError>(std::move(request));
        };
        // Starting does no work and sends nothing back. The task stays the running one until the
        // test hands the loop an event with its number or stops the wait, which lets a test choose
        // exactly when a result arrives.
        services.start_query = [](std::uint64_t, std::string, QueryOptions, protocol::QueryRequest) {};
        services.start_ask = [](std::uint64_t, std::string, api::AskRequest) {};
        // Counts the call instead of stopping the process. The lambda holds this, so a bench has
        // to stay where it was built: in a copy it would still count on the first one.
        services.suspend = [this] { ++suspended; };
        loop.set_services(std::move(services), false);
    }
    int suspended = 0;
    /// Starts a query or an ask through its action; the running task's number.
    std::uint64_t started(Action action) {
        RunLoop::Step step;
        loop.perform(std::move(action), step);
        // Tests put this number into the events they deliver, so that the loop can match them with
        // the running task. Zero stands for nothing running, which is what an action that started
        // no task gives.
        return loop.running() ? loop.running()->id : 0;
    }
    // Goes to handle directly, without a channel or a frame. The Step tells whether the loop wants
    // to quit or to be drawn; acting on that is left to the caller.
    RunLoop::Step key(term::KeyEvent key) { return loop.handle(event::Key{key}); }
    // Column first, then row, both counted from 0 at the top left like the click regions they are
    // matched with.
    RunLoop::Step press(std::uint16_t column, std::uint16_t row) {
        return loop.handle(
            event::Mouse{term::MouseEvent{term::MouseKind::press, term::MouseButton::left, column, row}});
    }
};

// The cases fix which meaning of Ctrl-C goes first. A running task beats a page and an empty line,
// so the key stops the wait and doesn't quit. A page beats the menu and quits. The menu beats the
// line: it closes and "x" stays. With the focus on the answer, or a line that came from the list,
// the key quits and leaves the text; typed text such as "x+1" is cleared instead, and an empty
// line quits.
TEST(RunLoopCtrlC, StopsWaitingQuitsClosesOrClears) {
    struct Case {
        std::string_view name;
        bool waiting;
        std::optional<Overlay> overlay;
        bool menu;
        Focus focus;
        bool from_entry;
        std::string line;
        bool quit;
        std::string line_after;
    };
    const std::vector<Case> cases = {
        {"a query runs", true, std::nullopt, false, Focus::Line, false, "x", false, "x"},
        {"a query runs over a page", true, Overlay::Help, false, Focus::Line, false, "", false, ""},
        {"a page", false, Overlay::Options, true, Focus::Line, false, "x", true, "x"},
        {"the menu", false, std::nullopt, true, Focus::Line, false, "x", false, "x"},
        {"the answer has the focus", false, std::nullopt, false, Focus::Answer, false, "x", true, "x"},
        {"a line from the list", false, std::nullopt, false, Focus::Line, true, "x", true, "x"},
        {"an empty line", false, std::nullopt, false, Focus::Line, false, "", true, ""},
        {"text on the line", false, std::nullopt, false, Focus::Line, false, "x+1", false, ""},
    };
    for (const auto& c : cases) {
        LoopBench bench;
        App& app = bench.app;
        // Focus::Answer needs an answer on the screen to hold on to. Without a shown entry the
        // focus would fall back to the line, and the answer case would clear "x" instead of
        // quitting.
        app.list.entries.push_back(stored_entry("e"));
        app.list.shown = 0;
        app.waiting = c.waiting;
        app.pages.overlay = c.overlay;
        if (c.menu) app.input.completions.push_back(CompletionItem{"sin"});
        app.focus = c.focus;
        app.input.line_from_entry = c.from_entry;
        app.input.line = c.line;
        app.input.cursor = c.line.size();
        // Set beforehand so that the last case can show that clearing the line drops the place in
        // the history as well as the text.
        app.input.recall = 2;
        const auto step = bench.key(ctrl_key(U'c'));
        EXPECT_EQ(step.quit, c.quit) << c.name;
        EXPECT_TRUE(step.frame) << c.name;
        EXPECT_EQ(app.input.line, c.line_after) << c.name;
        // Holds for the cases that were waiting and for those that weren't: Ctrl-C starts no wait.
        EXPECT_FALSE(app.waiting) << c.name;
        if (c.name == "the menu") {
            EXPECT_TRUE(app.input.completions.empty());
        }
        if (c.name == "text on the line") {
            EXPECT_EQ(app.input.cursor, 0u);
            EXPECT_FALSE(app.input.recall);
        }
    }
    // Stopping the wait is the first Ctrl-C; the second one quits on an empty line.
    LoopBench bench;
    bench.app.waiting = true;
    EXPECT_FALSE(bench.key(ctrl_key(U'c')).quit);
    EXPECT_TRUE(bench.key(ctrl_key(U'c')).quit);
}

// A quit is only reported in the Step and ends nothing by itself, so one bench can go on taking
// keys after the first true.
TEST(RunLoopCtrlD, QuitsOnlyOnAnEmptyFocusedLineWithoutAPage) {
    LoopBench bench;
    EXPECT_TRUE(bench.key(ctrl_key(U'd')).quit);
    bench.app.input.line = "x";
    EXPECT_FALSE(bench.key(ctrl_key(U'd')).quit);
    bench.app.input.line.clear();
    // The line is empty again at this point, which leaves the page as the one reason for not
    // quitting.
    bench.app.pages.overlay = Overlay::ListPage;
    EXPECT_FALSE(bench.key(ctrl_key(U'd')).quit);
}

// One bench runs through the whole sequence, so each step starts from the page and scroll the step
// before left behind. F1 and F2 act as switches: the first press opens the page, a second one
// closes it, and pressing one over another page replaces that page.
TEST(RunLoopPages, OpenCloseAndReplaceEachOther) {
    LoopBench bench;
    App& app = bench.app;
    bench.key(f_key(1));
    EXPECT_EQ(app.pages.overlay, Overlay::Help);
    bench.key(f_key(1));
    EXPECT_EQ(app.pages.overlay, std::nullopt);

    // One query, written behind the loop's back while it is running. Opening the options page has
    // to read the file then for stats.queries to become 1.
    tui_testing::write_bytes(bench.folder.path() / "history.jsonl", "[1,\"a\",\"solved\"]\n");
    bench.key(ctrl_key(U'o'));
    EXPECT_EQ(app.pages.overlay, Overlay::Options);
    EXPECT_EQ(app.stats.queries, 1u);
    // Leftovers of the options page. Help must open at its top row and must not lead back to a
    // page that belonged to the one it replaced, so both values have to be reset by the change.
    app.answer.scroll = 4;
    app.pages.overlay_back = Overlay::ListPage;
    bench.key(f_key(1));
    EXPECT_EQ(app.pages.overlay, Overlay::Help);
    EXPECT_EQ(app.answer.scroll, 0);
    EXPECT_EQ(app.pages.overlay_back, std::nullopt);

    bench.key(f_key(2));
    EXPECT_EQ(app.pages.overlay, Overlay::Usage);
    EXPECT_EQ(bench.loop.handle(event::Key{f_key(2)}).quit, false);
    EXPECT_EQ(app.pages.overlay, std::nullopt);

    // Help scrolls within its rows; another key closes it and goes on.
    app.pages.overlay = Overlay::Help;
    app.answer.scroll_max = 3;
    // Five steps down against a limit of 3 stop at 3. The one page up after them goes from 3 to 0
    // and not below.
    for (int i = 0; i < 5; ++i) bench.key({KeyCode::down});
    EXPECT_EQ(app.answer.scroll, 3);
    bench.key({KeyCode::page_up});
    EXPECT_EQ(app.answer.scroll, 0);
    // Ctrl-D is not global over a page: it closes the page and goes to the line.
    EXPECT_FALSE(bench.key(ctrl_key(U'd')).quit);
    EXPECT_EQ(app.pages.overlay, std::nullopt);
    app.pages.overlay = Overlay::Help;
    bench.key({KeyCode::character, KeyModifier::none, term::KeyKind::press, U'q'});
    EXPECT_EQ(app.pages.overlay, std::nullopt);
}

// The row is held at both ends: Up on the first row stays on mode, and Tab after End stays on
// clear_answers, the last one. Moving doesn't wrap round as the answer's tabs do. Shift-Tab goes
// from the last row to clear_history, the one before it.
TEST(RunLoopPages, OptionsRowsStayWithinTheTable) {
    LoopBench bench;
    App& app = bench.app;
    app.pages.overlay = Overlay::Options;
    bench.key({KeyCode::up});
    EXPECT_EQ(app.options.row, settings::OptionRow::mode);
    bench.key({KeyCode::page_down});
    EXPECT_EQ(app.options.row, settings::OptionRow::detail);
    bench.key({KeyCode::end});
    bench.key({KeyCode::tab});
    EXPECT_EQ(app.options.row, settings::OptionRow::clear_answers);
    bench.key({KeyCode::back_tab});
    EXPECT_EQ(app.options.row, settings::OptionRow::clear_history);
    bench.key({KeyCode::esc});
    EXPECT_EQ(app.pages.overlay, std::nullopt);

    // Any key but y leaves a wipe dialog for the page behind it.
    app.pages.overlay = Overlay::WipeHistory;
    app.pages.overlay_back = Overlay::Options;
    bench.key({KeyCode::character, KeyModifier::none, term::KeyKind::press, U'n'});
    EXPECT_EQ(app.pages.overlay, Overlay::Options);
    // The way back is used up by the return. Left in place, it would send a later dialog or page
    // back to the options without having been opened from there.
    EXPECT_EQ(app.pages.overlay_back, std::nullopt);
}

TEST(RunLoopKeys, AReleaseChangesNothingButIsFollowedByAFrame) {
    LoopBench bench;
    bench.app.input.line = "x";
    // F1 let go, not pressed: key number 1 with the release kind. Were the kind ignored, the help
    // page would open here, and the press and release of one keystroke would open and close it
    // again.
    const auto step = bench.key({KeyCode::function, KeyModifier::none, term::KeyKind::release, 0, 1});
    EXPECT_TRUE(step.frame);
    EXPECT_EQ(bench.app.pages.overlay, std::nullopt);
    EXPECT_FALSE(bench.key({KeyCode::character, KeyModifier::control, term::KeyKind::release, U'c'}).quit);
    // A repeat acts as a press.
    bench.key({KeyCode::function, KeyModifier::none, term::KeyKind::repeat, 0, 1});
    EXPECT_EQ(bench.app.pages.overlay, Overlay::Help);
}

// Goes through the keys that work without a page open, on one bench. The groups build on each
// other: the tab, the steps and the list panel first, then the two input modes, then clearing the
// shown answer.
TEST(RunLoopKeys, WorkbenchKeysSwitchTabsModeAndSteps) {
    LoopBench bench;
    App& app = bench.app;
    app.answer.scroll = 5;
    // The tabs run Result, Steps, TeX, Details and form a ring: Alt-Left from the first goes to
    // the last, and Ctrl-T from there comes back to the first. Changing the tab also takes the
    // scroll from 5 to 0, since the offset belonged to the other tab's text.
    bench.key({KeyCode::left, KeyModifier::alt});
    EXPECT_EQ(app.answer.tab, AnswerTab::Details);
    EXPECT_EQ(app.answer.scroll, 0);
    bench.key(ctrl_key(U't'));
    EXPECT_EQ(app.answer.tab, AnswerTab::Result);
    // The digits count from 1, so 3 is TeX. The click regions count from 0, where the same tab is
    // click::Tab{2}.
    bench.key({KeyCode::character, KeyModifier::alt, term::KeyKind::press, U'3'});
    EXPECT_EQ(app.answer.tab, AnswerTab::TeX);
    bench.key(ctrl_key(U's'));
    EXPECT_TRUE(app.steps);
    // Ctrl-B turns round what is on the screen: the panel is shown, so the choice stored in
    // list.panel becomes false.
    app.list.panel_shown = true;
    bench.key(ctrl_key(U'b'));
    EXPECT_EQ(app.list.panel, false);

    // Each mode has its own line, and F7 swaps the two instead of clearing one. The cursor goes to
    // the end of the line that comes in, byte 4 for "why?", because the old offset belonged to the
    // other text. The line also stops counting as one from the list.
    app.input.line = "x+1";
    app.input.other_line = "why?";
    app.input.line_from_entry = true;
    bench.key(f_key(7));
    EXPECT_EQ(app.input.mode, Mode::Ask);
    EXPECT_EQ(app.input.line, "why?");
    EXPECT_EQ(app.input.other_line, "x+1");
    EXPECT_EQ(app.input.cursor, 4u);
    EXPECT_FALSE(app.input.line_from_entry);

    // Ctrl-L takes the answer off the screen, and the focus that was on it has to move to the line
    // with it; the entry itself needn't leave the list for that.
    app.list.entries.push_back(stored_entry("e"));
    app.list.shown = 0;
    app.focus = Focus::Answer;
    bench.key(ctrl_key(U'l'));
    EXPECT_EQ(app.list.shown, std::nullopt);
    EXPECT_EQ(app.focus, Focus::Line);
}

// Raw mode reads Ctrl-Z as a key: it stops the workbench wherever it is, and
// what was on the screen waits for its return unchanged.
TEST(RunLoopKeys, CtrlZSuspendsOverAnyPageAndChangesNothing) {
    // Run once with no page and once over the options page, where most other keys would be taken
    // by the page.
    for (const std::optional<Overlay> overlay : {std::optional<Overlay>{}, std::optional(Overlay::Options)}) {
        LoopBench bench;
        App& app = bench.app;
        app.pages.overlay = overlay;
        app.input.line = "sin(x)";
        // In the middle of the text, so that a cursor sent to either end by the key would be
        // noticed.
        app.input.cursor = 3;
        const auto step = bench.key(ctrl_key(U'z'));
        EXPECT_EQ(bench.suspended, 1);
        EXPECT_FALSE(step.quit);
        EXPECT_TRUE(step.frame);
        EXPECT_EQ(app.input.line, "sin(x)");
        EXPECT_EQ(app.input.cursor, 3u);
        EXPECT_EQ(app.pages.overlay, overlay);
    }
}

// The answer declines what it has no use for; the loop hands the key on to
// the line, which takes it as if it had had the focus.
TEST(RunLoopKeys, AKeyTheAnswerDeclinesIsTypedIntoTheLine) {
    LoopBench bench;
    App& app = bench.app;
    // With no shown entry the focus would go back to the line before the key is looked at, and the
    // answer would not get the chance to decline it.
    app.list.entries.push_back(stored_entry("e"));
    app.list.shown = 0;
    app.focus = Focus::Answer;
    bench.key(term::KeyEvent{KeyCode::character, KeyModifier::none, term::KeyKind::press, U'q'});
    EXPECT_EQ(app.focus, Focus::Line);
    EXPECT_EQ(app.input.line, "q");
    // What the answer takes stays there.
    app.focus = Focus::Answer;
    // A bare digit picks a tab while the answer has the focus, 2 being Steps. The same digit with
    // the focus on the line would be text.
    bench.key(term::KeyEvent{KeyCode::character, KeyModifier::none, term::KeyKind::press, U'2'});
    EXPECT_EQ(app.focus, Focus::Answer);
    EXPECT_EQ(app.answer.tab, AnswerTab::Steps);
    EXPECT_EQ(app.input.line, "q");
}

// A focus can outlive the part it points to. The loop corrects it before it decides what the key
// means, so the key acts as it would have with the focus on the line from the start.
TEST(RunLoopKeys, FocusReturnsToTheLineWhenItsPartIsGone) {
    LoopBench bench;
    bench.app.focus = Focus::Answer;
    // With the answer gone, Ctrl-C finds the focus on an empty line and quits.
    EXPECT_TRUE(bench.key(ctrl_key(U'c')).quit);
    EXPECT_EQ(bench.app.focus, Focus::Line);
    // Same rule for the list: nothing here has set it as shown, so the typed character finds the
    // focus on the line.
    bench.app.focus = Focus::List;
    bench.app.input.line = "x";
    bench.key({KeyCode::character, KeyModifier::none, term::KeyKind::press, U'a'});
    EXPECT_EQ(bench.app.focus, Focus::Line);
}

// Compares the rendered help text with a list kept here by hand. A key added to the workbench has
// to be added to this list too, or the test can't miss it in the help.
TEST(RunLoopKeys, TheHelpPageNamesEveryKeyTheWorkbenchTakes) {
    const std::string help = render_message_id("tui-help");
    // Separated by single spaces.
    const std::string_view keys =
        "Enter Tab Esc Up/Down F1 F2 F3 F4 F5 F6 F7 Ctrl-A Ctrl-B Ctrl-C Ctrl-D Ctrl-E Ctrl-K Ctrl-L Ctrl-N Ctrl-O "
        "Ctrl-P Ctrl-R Ctrl-S Ctrl-T Ctrl-U Ctrl-W Ctrl-X Ctrl-Y Ctrl-Z Alt-Y Alt-1 Alt-4 Alt-Up/Down Alt-Left/Right "
        "Delete";
    for (std::size_t at = 0; at < keys.size();) {
        // After the last key find gives npos, which min turns into the length of the list. The key
        // is then the rest of the text, and at becomes length + 1, which ends the loop.
        const std::size_t end = std::min(keys.find(' ', at), keys.size());
        const std::string_view key = keys.substr(at, end - at);
        EXPECT_NE(help.find(key), std::string::npos) << key;
        at = end + 1;
    }
}

// The key a label names ("Ctrl-K clear"): its first word, Ctrl and a letter.
std::optional<term::KeyEvent> named_key(std::string_view label) {
    // Without a space find gives npos, and substr then takes the whole label as its first word.
    const std::string_view word = label.substr(0, label.find(' '));
    // Six bytes are "Ctrl-" and one letter. A label that names some other key, such as F5 or
    // Delete, gives no event instead of a wrong one.
    if (word.size() != 6 || !word.starts_with("Ctrl-")) return std::nullopt;
    const char letter = word[5];
    // Key events carry lower-case letters while labels print capitals: 'K' - 'A' + 'a' is 'k'. A
    // character outside A to Z passes through as it is.
    return ctrl_key(static_cast<char32_t>(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter));
}

// Presses whatever key the button's own text names, so the label and the key binding can't drift
// apart unnoticed. It is tried in the side panel with the focus on the list and on the full list
// page.
TEST(RunLoopKeys, TheKeyTheListsClearButtonNamesOpensItsWipe) {
    const auto key = named_key(render_message_id("tui-clear"));
    ASSERT_TRUE(key) << render_message_id("tui-clear");
    for (const bool page : {false, true}) {
        LoopBench bench;
        App& app = bench.app;
        app.list.entries.push_back(stored_entry("e"));
        app.list.shown = 0;
        app.list.panel_shown = true;
        if (page) {
            app.pages.overlay = Overlay::ListPage;
        } else {
            app.focus = Focus::List;
        }
        bench.key(*key);
        EXPECT_EQ(app.pages.overlay, Overlay::WipeHistory) << (page ? "list page" : "list panel");
        // Leaving the dialog should lead back to where it was opened: the list page if that was
        // open, or no page at all if the key came from the panel.
        EXPECT_EQ(app.pages.overlay_back, page ? std::optional(Overlay::ListPage) : std::nullopt);
        // The key opens a question and wipes nothing yet.
        EXPECT_EQ(app.list.entries.size(), 1u);
    }
}

// Each case starts from "[]" with the cursor at byte 1, between the brackets, so the result shows
// both where the text went in and what was trimmed from its ends.
TEST(RunLoopPaste, CleansTrimsAndInsertsAtTheCursor) {
    struct Case {
        std::string_view name;
        std::string pasted;
        std::optional<Overlay> overlay;
        bool from_entry;
        std::string line_after;
        std::optional<Overlay> overlay_after;
    };
    // Control characters become spaces and the ends are trimmed: "a\tb\n" turns into "a b" and
    // gives "[a b]". Help and usage close and let the text through to the line; the options page,
    // the list page and the wipe dialogs stay open and the text is dropped. A line that came from
    // the list is replaced whole, so "y" stands alone. The C1 literal is split in two because
    // "\x7f" followed directly by c would be read as one longer hex escape.
    const std::vector<Case> cases = {
        {"tab and line break", "a\tb\n", std::nullopt, false, "[a b]", std::nullopt},
        {"C1 controls",
         "a\u0085b\x7f"
         "c",
         std::nullopt, false, "[a b c]", std::nullopt},
        {"only white space", " \t\r\n ", std::nullopt, false, "[]", std::nullopt},
        {"over the options page", "x", Overlay::Options, false, "[]", Overlay::Options},
        {"over the list page", "x", Overlay::ListPage, false, "[]", Overlay::ListPage},
        {"over a wipe dialog", "x", Overlay::WipeAnswers, false, "[]", Overlay::WipeAnswers},
        {"over help", "x", Overlay::Help, false, "[x]", std::nullopt},
        {"over usage", "x", Overlay::Usage, false, "[x]", std::nullopt},
        {"into a line from the list", "y", std::nullopt, true, "y", std::nullopt},
    };
    for (const auto& c : cases) {
        LoopBench bench;
        App& app = bench.app;
        app.input.line = "[]";
        app.input.cursor = 1;
        app.pages.overlay = c.overlay;
        app.input.line_from_entry = c.from_entry;
        // An old place in the history and an open menu both belong to the line as it was. They are
        // set here so that the checks below can see a paste reset them.
        app.input.recall = 1;
        app.input.menu_open = true;
        app.focus = c.overlay ? Focus::Line : Focus::Answer;
        bench.loop.handle(event::Paste{c.pasted});
        EXPECT_EQ(app.input.line, c.line_after) << c.name;
        EXPECT_EQ(app.pages.overlay, c.overlay_after) << c.name;
        // Cases that inserted nothing still read "[]", and nothing is claimed about their cursor,
        // history place or menu.
        if (app.input.line != "[]") {
            EXPECT_EQ(app.focus, Focus::Line) << c.name;
            // The cursor ends behind the pasted text. "[a b]" has 5 bytes and the cursor is at 4,
            // before the closing bracket; the replaced line "y" has no bracket behind it, so there
            // the cursor is at the end.
            EXPECT_EQ(app.input.cursor, app.input.line.size() - (c.from_entry ? 0 : 1)) << c.name;
            EXPECT_FALSE(app.input.recall) << c.name;
            EXPECT_FALSE(app.input.menu_open) << c.name;
        }
    }
}

TEST(RunLoopMouse, TheLastRegionWinsAndTwoQuickPressesAreADoublePress) {
    LoopBench bench;
    App& app = bench.app;
    // The regions are columns and rows 0 to 9 and 5 to 14. Cell (6, 6) lies in both and goes to
    // the one pushed later, which stands for what was drawn on top; (1, 1) lies in the first
    // alone, and (30, 30) in neither, so the tab stays as it was.
    app.click_regions.push_back({click::Tab{1}, term::Rect(0, 0, 10, 10)});
    app.click_regions.push_back({click::Tab{2}, term::Rect(5, 5, 10, 10)});
    bench.press(6, 6);
    EXPECT_EQ(app.answer.tab, AnswerTab::TeX);
    bench.press(1, 1);
    EXPECT_EQ(app.answer.tab, AnswerTab::Steps);
    bench.press(30, 30);
    EXPECT_EQ(app.answer.tab, AnswerTab::Steps);
    // Only the left button presses.
    bench.loop.handle(event::Mouse{term::MouseEvent{term::MouseKind::press, term::MouseButton::right, 6, 6}});
    EXPECT_EQ(app.answer.tab, AnswerTab::Steps);

    app.click_regions = {{click::Entry{0}, term::Rect(0, 0, 10, 1)}};
    app.list.entries.push_back(stored_entry("e"));
    app.pages.overlay = Overlay::ListPage;
    app.focus = Focus::List;
    bench.press(0, 0);
    ASSERT_TRUE(app.list.last_click);
    // Too long after the first press, so the next one counts as a new first press: last_click
    // stays set and the page stays open. The press 400 ms after that one completes the pair, which
    // closes the list page, moves the focus to the line and forgets the click, so that a third
    // press wouldn't count as another double.
    bench.clock.advance(std::chrono::milliseconds(500));
    bench.press(0, 0);
    ASSERT_TRUE(app.list.last_click);
    EXPECT_EQ(app.pages.overlay, Overlay::ListPage);
    bench.clock.advance(std::chrono::milliseconds(400));
    bench.press(0, 0);
    EXPECT_FALSE(app.list.last_click);
    EXPECT_EQ(app.pages.overlay, std::nullopt);
    EXPECT_EQ(app.focus, Focus::Line);
}

// The first press shows the entry, and the answer it shows may move the list
// (the line now holds its query, which the answer no longer repeats): the
// second press is the first one's row, whatever is under the pointer now.
TEST(RunLoopMouse, ASecondPressBelongsToTheRowTheFirstChoseEvenWhenTheRowsMoved) {
    struct Case {
        std::string_view name;
        std::uint16_t second_row;
        std::chrono::milliseconds after;
        bool twice;
    };
    for (const Case& c : std::vector<Case>{{"the same cell, the row moved up", 5, std::chrono::milliseconds(400), true},
                                           {"the row it moved to", 3, std::chrono::milliseconds(400), true},
                                           {"too late", 5, std::chrono::milliseconds(401), false},
                                           {"elsewhere", 8, std::chrono::milliseconds(100), false}}) {
        SCOPED_TRACE(c.name);
        LoopBench bench;
        App& app = bench.app;
        app.list.entries.push_back(stored_entry("a"));
        app.list.entries.push_back(stored_entry("b"));
        // Before the first press, row 4 holds entry 1 and row 5 entry 0, within a list area of
        // rows 3 to 8. The area comes first so that the entries lie on top of it.
        app.click_regions = {{click::Area{click::Area::Kind::list}, term::Rect(0, 3, 40, 6)},
                             {click::Entry{1}, term::Rect(0, 4, 40, 1)},
                             {click::Entry{0}, term::Rect(0, 5, 40, 1)}};
        bench.press(2, 5);
        EXPECT_EQ(app.list.shown, 0u);
        EXPECT_TRUE(app.input.line_from_entry);
        // The same list two rows higher, as a new frame would have placed it: entry 0 is now on
        // row 3, and row 5 is list area without an entry. Row 8 lies outside the area, which now
        // ends at row 6.
        app.click_regions = {{click::Area{click::Area::Kind::list}, term::Rect(0, 1, 40, 6)},
                             {click::Entry{1}, term::Rect(0, 2, 40, 1)},
                             {click::Entry{0}, term::Rect(0, 3, 40, 1)}};
        // 400 ms still makes a pair and 401 ms doesn't, which puts the limit exactly between the
        // first and the third case.
        bench.clock.advance(c.after);
        bench.press(2, c.second_row);
        EXPECT_EQ(app.list.shown, 0u);
        EXPECT_EQ(app.input.line, "a");
        // One press shows the entry and puts its query on the line as text from the list. The
        // second press hands it over for editing: the text is "a" either way, and just the mark is
        // cleared.
        EXPECT_EQ(app.input.line_from_entry, !c.twice);
    }
}

TEST(RunLoopMouse, AnExamplePressPutsItOnTheLineToEdit) {
    for (const Mode mode : {Mode::Query, Mode::Ask}) {
        LoopBench bench;
        App& app = bench.app;
        app.list.entries.push_back(stored_entry("a"));
        // Puts "a" on the line as text from the list. Along with the values set below, that is
        // what a press on an example has to replace or reset.
        app.use_entry(0);
        app.input.mode = mode;
        const std::vector<std::string> examples = app.examples(mode == Mode::Ask);
        app.input.recall = 0;
        app.input.completions = {CompletionItem{}};
        app.input.menu_open = true;
        app.focus = Focus::Answer;
        // The test relies on each mode having two or three examples: index 1 must exist, since its
        // text is compared below, and index 3 must not, since a press on it is expected to do
        // nothing.
        app.click_regions = {{click::Example{1}, term::Rect(0, 5, 40, 1)},
                             {click::Example{3}, term::Rect(0, 6, 40, 1)}};
        // Past the examples of the mode: nothing.
        bench.press(0, 6);
        EXPECT_EQ(app.input.line, "a");
        bench.press(0, 5);
        EXPECT_EQ(app.focus, Focus::Line);
        EXPECT_EQ(app.input.line, examples[1]);
        EXPECT_EQ(app.input.cursor, examples[1].size());
        EXPECT_FALSE(app.input.line_from_entry);
        EXPECT_FALSE(app.input.recall);
        EXPECT_TRUE(app.input.completions.empty());
        EXPECT_FALSE(app.input.menu_open);
        EXPECT_EQ(app.input.mode, mode);
        // The line's check ran: a typed character is added to it.
        bench.key(term::KeyEvent{KeyCode::character, KeyModifier::none, term::KeyKind::press, U'!'});
        EXPECT_EQ(app.input.line, examples[1] + "!");
    }
}

// Turns of the wheel get the left button as well, so a press and a turn on the same cell differ by
// their kind alone.
term::MouseEvent wheel_at(term::MouseKind kind, std::uint16_t column, std::uint16_t row) {
    return term::MouseEvent{kind, term::MouseButton::left, column, row};
}

// merge_wheel adds the turns of the next message to the wheel and tells whether it did. When it
// declines, the wheel has to stay as it was, because the caller still has to handle both messages
// in their order.
TEST(RunLoopMouse, WheelTurnsMergeOnlyWhenTheyScrollTheSameWayOverTheSameCell) {
    using term::MouseKind;
    const event::Mouse down{wheel_at(MouseKind::wheel_down, 4, 5)};
    struct Case {
        std::string_view name;
        AppEvent next;
        bool merged;
    };
    term::MouseEvent shifted = wheel_at(MouseKind::wheel_down, 4, 5);
    shifted.modifiers = KeyModifier::shift;
    // Filled with push_back because an initializer list copies its elements, and an AppEvent can't
    // be copied: some of its events own data through a unique_ptr.
    const std::vector<Case> cases = [&] {
        std::vector<Case> c;
        c.push_back({"the same turn", event::Mouse{wheel_at(MouseKind::wheel_down, 4, 5)}, true});
        c.push_back({"merged turns", event::Mouse{wheel_at(MouseKind::wheel_down, 4, 5), 7}, true});
        c.push_back({"the other way", event::Mouse{wheel_at(MouseKind::wheel_up, 4, 5)}, false});
        c.push_back({"another column", event::Mouse{wheel_at(MouseKind::wheel_down, 5, 5)}, false});
        c.push_back({"another row", event::Mouse{wheel_at(MouseKind::wheel_down, 4, 6)}, false});
        c.push_back({"with Shift", event::Mouse{shifted}, false});
        c.push_back({"a press there", event::Mouse{wheel_at(MouseKind::press, 4, 5)}, false});
        c.push_back({"a key", event::Key{ctrl_key(U'c')}, false});
        // 65536 turns in one message are more than may be added, so the count of a merged message
        // stays bounded.
        c.push_back({"too many turns", event::Mouse{wheel_at(MouseKind::wheel_down, 4, 5), 1u << 16}, false});
        return c;
    }();
    for (const Case& c : cases) {
        event::Mouse wheel = down;
        EXPECT_EQ(merge_wheel(wheel, c.next), c.merged) << c.name;
        const auto* more = std::get_if<event::Mouse>(&c.next);
        // more is null for the key event, but that case is expected not to merge, so the pointer
        // isn't followed there. Merging with the message of 7 turns gives 1 + 7 = 8.
        EXPECT_EQ(wheel.turns, c.merged ? 1 + more->turns : 1) << c.name;
    }
    // A press never takes turns.
    event::Mouse press{wheel_at(MouseKind::press, 4, 5)};
    EXPECT_FALSE(merge_wheel(press, AppEvent{down}));
}

// A stuck wheel or a replayed stream: a hundred thousand turns scroll as far
// as each one taken alone, and they and the press behind them cost a frame.
TEST(RunLoopRun, ABurstOfWheelTurnsScrollsAsEachWouldAndCostsAFrame) {
    using term::MouseKind;
    // Rows 10 to 19. The turns land on row 12, or walk through the ten rows in the second case.
    const term::Rect list_area(0, 10, 100, 10);
    struct Case {
        std::string_view name;
        bool same_cell;
    };
    for (const Case c : {Case{"one cell", true}, Case{"moving over the list", false}}) {
        SCOPED_TRACE(c.name);
        // In the second case the row changes with each turn, so no two neighbours can be merged.
        // The burst must still cost a single frame, which shows that the saving doesn't come from
        // merging alone.
        const auto turn = [&](int i) {
            const auto row = static_cast<std::uint16_t>(c.same_cell ? 12 : 10 + i % 10);
            return event::Mouse{wheel_at(MouseKind::wheel_down, 3, row)};
        };
        constexpr int turns = 100000;
        LoopBench each;
        each.app.click_regions.push_back({click::Area{click::Area::Kind::list}, list_area});
        // Takes 1000 turns one by one as the measure. The result is multiplied by 100 further down
        // instead of handling 100000 turns a second time, which works as long as the scroll grows
        // evenly and nothing here limits it.
        for (int i = 0; i < 1000; ++i) each.loop.handle(turn(i));

        LoopBench bench;
        App& app = bench.app;
        app.click_regions.push_back({click::Area{click::Area::Kind::list}, list_area});
        app.click_regions.push_back({click::Tab{1}, term::Rect(0, 0, 10, 1)});
        auto [sender, receiver] = EventChannel::make();
        for (int i = 0; i < turns; ++i) sender.send(turn(i));
        // Handled after the turns and before the frame. Destroying the sender right after it
        // closes the channel, so run comes back with success once the queue is empty, without a
        // quit.
        sender.send(event::Mouse{term::MouseEvent{MouseKind::press, term::MouseButton::left, 1, 0}});
        { auto gone = std::move(sender); }
        std::vector<std::size_t> scrolled;
        std::vector<AnswerTab> tabs;
        ASSERT_TRUE(bench.loop.run(receiver, [&](App& drawn, std::uint64_t) -> std::expected<void, CliError> {
            scrolled.push_back(drawn.list.list_scroll);
            tabs.push_back(drawn.answer.tab);
            return {};
        }));
        // The first frame, and the turns' and the press's.
        ASSERT_EQ(scrolled.size(), 2u);
        // scrolled[0] was taken in the first frame, before a message was handled, so the whole
        // burst shows in scrolled[1].
        EXPECT_EQ(scrolled[1], each.app.list.list_scroll * (turns / 1000));
        EXPECT_EQ(tabs[1], AnswerTab::Steps);
        // Scrolling by wheel lets go of the selection. Otherwise the list would jump back to the
        // selected row.
        EXPECT_FALSE(app.list.follow_selection);
    }
}

TEST(RunLoopMouse, ALinePressPutsTheCursorUnderIt) {
    LoopBench bench;
    App& app = bench.app;
    // The text has 5 bytes: 1 for a, 3 for the wide character and 1 for b. The cursor counts bytes
    // and the mouse counts columns, so the cursor must land on the start of a character.
    app.input.line = "a\u4e2db";  // the wide character takes columns 1 and 2
    app.click_regions = {{click::Line{10, 0}, term::Rect(10, 0, 20, 1)}};
    // The line starts at column 10. Columns 11 and 12 are the two halves of the wide character and
    // both give byte 1; column 13 is b at byte 4; 14 and everything further right give the end,
    // byte 5.
    const std::vector<std::pair<std::uint16_t, std::size_t>> cases = {{10, 0}, {11, 1}, {12, 1},
                                                                      {13, 4}, {14, 5}, {25, 5}};
    for (const auto& [column, cursor] : cases) {
        app.focus = Focus::Answer;
        bench.press(column, 0);
        EXPECT_EQ(app.input.cursor, cursor) << column;
        EXPECT_EQ(app.focus, Focus::Line);
    }
    // The 2 is added to the pressed position, as for a line scrolled sideways: column 10 is now
    // column 2 of the text, the second half of the wide character, so the cursor goes to byte 1.
    app.click_regions = {{click::Line{10, 2}, term::Rect(10, 0, 20, 1)}};
    bench.press(10, 0);
    EXPECT_EQ(app.input.cursor, 1u);
}

TEST(RunLoopMouse, CopyWithoutAnAnswerTellsSo) {
    LoopBench bench;
    App& app = bench.app;
    app.click_regions = {{click::Copy{}, term::Rect(0, 0, 5, 1)}};
    EXPECT_FALSE(bench.press(0, 0).quit);
    ASSERT_TRUE(app.notice);
    EXPECT_FALSE(app.notice->ok);
    EXPECT_EQ(app.notice->text, "Nothing to copy");
    // The notice goes with the first tick after three seconds.
    bench.clock.advance(std::chrono::seconds(2));
    // After two seconds the notice stays and the tick asks for no frame. The tick at three seconds
    // removes it and has to ask for one, or the old text would stay on the screen.
    EXPECT_FALSE(bench.loop.handle(event::Tick{}).frame);
    EXPECT_TRUE(app.notice);
    bench.clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(bench.loop.handle(event::Tick{}).frame);
    EXPECT_FALSE(app.notice);
    // While a task runs, a tick asks for a frame although there is no notice to remove.
    app.waiting = true;
    EXPECT_TRUE(bench.loop.handle(event::Tick{}).frame);
    // Ticks are counted whether or not they led to a frame: the three handled here are the ones at
    // two seconds, at three seconds and during the wait.
    EXPECT_EQ(bench.loop.ticks(), 3u);
}

TEST(RunLoopRun, DrawsAfterMessagesAndEndsOnQuitFailureOrLostInput) {
    {
        LoopBench bench;
        auto [sender, receiver] = EventChannel::make();
        sender.send(event::Tick{});
        sender.send(event::Resize{80, 24});
        // The lambda captures this plain reference, because not every compiler lets a lambda
        // capture a structured binding.
        auto& person = sender;
        int frames = 0;
        const auto done = bench.loop.run(receiver, [&](App&, std::uint64_t) -> std::expected<void, CliError> {
            // Once the resize is drawn, the person quits.
            if (++frames == 2) {
                person.send(event::Key{ctrl_key(U'c')});
                // Queued behind the quit. If the loop went on to it, a third frame would be
                // counted.
                person.send(event::Resize{80, 24});
            }
            return {};
        });
        EXPECT_TRUE(done);
        // The first frame, the resize's; an idle tick draws none, and quitting none.
        EXPECT_EQ(frames, 2);
    }
    {
        LoopBench bench;
        auto [sender, receiver] = EventChannel::make();
        sender.send(event::Resize{80, 24});
        int frames = 0;
        const auto done = bench.loop.run(receiver, [&](App&, std::uint64_t) -> std::expected<void, CliError> {
            // Fails on the second frame, after the loop has been under way. The error the callback
            // returns is the one run gives back, with its message unchanged.
            if (++frames == 2) return std::unexpected(CliError::internal(Text::plain("gone")));
            return {};
        });
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), "gone");
    }
    {
        LoopBench bench;
        auto [sender, receiver] = EventChannel::make();
        // Lost input ends the run as a failure, not as a quit: the exit code says so and the
        // message keeps the reason that was read.
        sender.send(event::InputFailed{"read: Input/output error"});
        const auto done =
            bench.loop.run(receiver, [](App&, std::uint64_t) -> std::expected<void, CliError> { return {}; });
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().exit_code, exit_code::failure);
        EXPECT_NE(done.error().message().find("Input/output error"), std::string::npos);
    }
}

// Characters typed faster than frames are drawn (a burst, a paste without
// bracketed paste) cost one frame and one check, and leave the line as the
// same keys taken one at a time do; the key after them meets that line.
TEST(RunLoopRun, ABurstOfTypedCharactersCostsOneFrameAndLeavesTheLineAsEachKeyWould) {
    // Chosen to leave something to compare: "sinn" is meant to give a diagnostic, and "integ" at
    // the end is the start of a name that the menu can complete.
    const std::string typed = "sinn(x) + integ";
    const auto character = [](char c) {
        return term::KeyEvent{KeyCode::character, KeyModifier::none, term::KeyKind::press, char32_t(c)};
    };
    const term::KeyEvent tab{KeyCode::tab, KeyModifier::none, term::KeyKind::press, 0};
    struct Case {
        bool then_tab;
        int frames;  // the first, and the burst's with the Tab's after it
    };
    for (const Case c : {Case{false, 2}, Case{true, 2}}) {
        SCOPED_TRACE(c.then_tab ? "then Tab" : "alone");
        LoopBench each;
        for (char ch : typed) each.key(character(ch));
        if (c.then_tab) each.key(tab);
        // Makes sure the bench used as the measure has findings and, without the Tab, completions.
        // If both sides were empty, the comparisons below would hold without showing anything.
        ASSERT_FALSE(each.app.input.diagnostics.empty());
        if (!c.then_tab) {
            ASSERT_FALSE(each.app.input.completions.empty());
        }

        LoopBench bench;
        auto [sender, receiver] = EventChannel::make();
        for (char ch : typed) sender.send(event::Key{character(ch)});
        if (c.then_tab) sender.send(event::Key{tab});
        { auto gone = std::move(sender); }
        int frames = 0;
        std::vector<std::string> lines_drawn;
        std::size_t completions_drawn = 0;
        // The callback keeps what it was given to draw, so the test can tell that the line and its
        // menu were already up to date in the last frame and not merely after run had ended.
        ASSERT_TRUE(bench.loop.run(receiver, [&](App& drawn, std::uint64_t) -> std::expected<void, CliError> {
            ++frames;
            lines_drawn.push_back(drawn.input.line);
            completions_drawn = drawn.input.completions.size();
            return {};
        }));
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(lines_drawn.back(), each.app.input.line);
        EXPECT_EQ(completions_drawn, each.app.input.completions.size());
        EXPECT_EQ(bench.app.input.line, each.app.input.line);
        EXPECT_EQ(bench.app.input.cursor, each.app.input.cursor);
        EXPECT_EQ(bench.app.input.diagnostics, each.app.input.diagnostics);
        EXPECT_EQ(bench.app.input.completions, each.app.input.completions);
        EXPECT_EQ(bench.app.input.completion_choice, each.app.input.completion_choice);
        EXPECT_EQ(bench.app.input.menu_open, each.app.input.menu_open);
        // Compares whether there is a signature, not the pointers, which need not be equal between
        // two separate benches.
        EXPECT_EQ(bench.app.input.signature == nullptr, each.app.input.signature == nullptr);
    }
}

// Keys, presses and pasted pieces queued faster than frames are drawn (a
// stuck key, a replayed stream) are drawn once they are all handled, and end
// where the same messages taken one at a time end.
TEST(RunLoopRun, ABurstOfAnyInputCostsAFrameAndEndsAsEachMessageWould) {
    struct Case {
        std::string_view name;
        int count;
        // Makes the message for number i afresh, because the two benches each need their own and
        // an AppEvent can't be copied.
        std::function<AppEvent(int)> message;
    };
    // i % 3 * 10 gives the columns 0, 10 and 20 in turn, one in each region: the two tabs and the
    // steps. The last press, number 49999, falls on column 10, so the tab pressed last is Tab{2}.
    const auto press_at = [](int i) {
        return AppEvent{event::Mouse{term::MouseEvent{term::MouseKind::press, term::MouseButton::left,
                                                      static_cast<std::uint16_t>(i % 3 * 10), 0}}};
    };
    for (const Case& c : std::vector<Case>{
             {"keys", 100000, [](int i) { return AppEvent{event::Key{i % 7 == 0 ? ctrl_key(U's') : f_key(3)}}; }},
             {"presses", 50000, press_at},
             {"pastes", 300, [](int i) { return AppEvent{event::Paste{i % 2 ? "x" : "+"}}; }},
         }) {
        SCOPED_TRACE(c.name);
        const std::vector<ClickRegion> regions = {{click::Tab{1}, term::Rect(0, 0, 10, 1)},
                                                  {click::Tab{2}, term::Rect(10, 0, 10, 1)},
                                                  {click::Steps{}, term::Rect(20, 0, 10, 1)}};
        LoopBench each;
        each.app.click_regions = regions;
        for (int i = 0; i < c.count; ++i) each.loop.handle(c.message(i));

        // The bench's clock stands still while run works, so no frame falls due by time, however
        // long the burst takes. The test with StepClock covers a clock that moves.
        LoopBench bench;
        bench.app.click_regions = regions;
        auto [sender, receiver] = EventChannel::make();
        for (int i = 0; i < c.count; ++i) sender.send(c.message(i));
        { auto gone = std::move(sender); }
        int frames = 0;
        ASSERT_TRUE(bench.loop.run(receiver, [&](App&, std::uint64_t) -> std::expected<void, CliError> {
            ++frames;
            return {};
        }));
        // The first frame and the burst's.
        EXPECT_EQ(frames, 2);
        EXPECT_EQ(bench.app.answer.tab, each.app.answer.tab);
        EXPECT_EQ(bench.app.steps, each.app.steps);
        EXPECT_EQ(bench.app.input.line, each.app.input.line);
    }
}

}  // namespace
}  // namespace tessarin::tui

namespace tessarin::tui {
namespace {

// A finished query whose rendered text is result_bytes long. The task number is left out: the
// caller has to start the query and fill it in before handing the event over.
event::QueryDone query_done_with(protocol::Status status, std::size_t result_bytes) {
    protocol::QueryResponse response;
    response.status = status;
    response.result = protocol::Rendered{std::string(result_bytes, 'x'), std::nullopt};
    event::QueryDone done;
    done.query = "integrate(x, x)";
    done.request = std::make_unique<protocol::QueryRequest>();
    done.request->query = done.query;
    done.result = std::make_shared<std::expected<protocol::QueryResponse, CliError>>(std::move(response));
    return done;
}

TEST(RunLoopQueryDone, SavesOnlyASolvedAnswerThatFitsAndListsEveryAnswer) {
    struct Case {
        std::string_view name;
        protocol::Status status;
        std::size_t bytes;
        bool saved;
    };
    for (const Case c : {Case{"solved", protocol::Status::solved, 10, true},
                         Case{"solved over 1 MiB", protocol::Status::solved, MAX_ANSWER_BYTES, false},
                         Case{"cut", protocol::Status::cut, 10, false}}) {
        LoopBench bench;
        App& app = bench.app;
        event::QueryDone done = query_done_with(c.status, c.bytes);
        // Has to come before the event is handled, since the loop takes a result for the task it
        // has running. It also sets waiting, which the result then clears.
        done.task = bench.started(Action{Action::Query{done.query}});
        EXPECT_TRUE(app.waiting) << c.name;
        bench.loop.handle(std::move(done));
        EXPECT_FALSE(app.waiting) << c.name;
        ASSERT_EQ(app.list.entries.size(), 1u) << c.name;
        const HistoryEntry& entry = app.list.entries[0];
        // The key is the entry's link to its saved file, so it is there exactly when a file was
        // written. An answer that wasn't saved is still listed and shown from memory.
        EXPECT_EQ(entry.key.has_value(), c.saved) << c.name;
        EXPECT_EQ(store::list_answer_files(app.store).size(), c.saved ? 1u : 0u) << c.name;
        // Shown either way, and remembered in the history file.
        EXPECT_EQ(app.list.shown, 0u) << c.name;
        ASSERT_TRUE(std::holds_alternative<EntryOutcome::Answer>(entry.outcome.value)) << c.name;
        // Read back from the disk, not from the App: the history gets a record for an unsaved
        // answer too, with its status and without a key.
        const auto loaded = store::load_history(app.store);
        ASSERT_EQ(loaded->records.size(), 1u) << c.name;
        EXPECT_EQ(loaded->records[0].status, c.status) << c.name;
        EXPECT_EQ(loaded->records[0].key, entry.key) << c.name;
    }
}

// The request pointer stays null here: a failed result is listed and remembered without one. The
// message serves as the entry's preview, and the history records the status error.
TEST(RunLoopQueryDone, AFailureBecomesAFailedEntry) {
    LoopBench bench;
    event::QueryDone done;
    done.query = "x";
    done.task = bench.started(Action{Action::Query{done.query}});
    done.result = std::make_shared<std::expected<protocol::QueryResponse, CliError>>(
        std::unexpected(CliError::internal(Text::plain("the service broke"))));
    bench.loop.handle(std::move(done));
    ASSERT_EQ(bench.app.list.entries.size(), 1u);
    EXPECT_EQ(bench.app.list.entries[0].preview(), "the service broke");
    EXPECT_EQ(store::load_history(bench.app.store)->records.at(0).status, protocol::Status::error);
}

TEST(RunLoopQueryDone, AServiceSyntaxErrorListsItsFindingsUnderTheMessage) {
    LoopBench bench;
    protocol::ApiError body;
    body.code = protocol::ErrorCode::syntax_error;
    body.message = "unclosed bracket";
    // The span counts from 0 in the query: in "sin(x" the bracket is character 3, so 3 to 4 covers
    // it alone. The line break inside the raw string falls between two members of the object,
    // where JSON allows white space.
    body.details = protocol::AnyValue::parse(R"({"diagnostics":[{"severity":"error","code":"unclosed_bracket",
        "message":"unclosed `(`","span":{"start":3,"end":4}}]})");
    event::QueryDone done;
    done.query = "sin(x";
    done.task = bench.started(Action{Action::Query{done.query}});
    done.result = std::make_shared<std::expected<protocol::QueryResponse, CliError>>(
        std::unexpected(CliError::from_api(std::move(body))));
    bench.loop.handle(std::move(done));
    ASSERT_EQ(bench.app.list.entries.size(), 1u);
    const auto& lines = std::get<EntryOutcome::Failed>(bench.app.list.entries[0].outcome.value).lines;
    // The message, then the text with the finding marked under it.
    ASSERT_GE(lines.size(), 3u);
    // The query is indented by two, so the caret stands at column 2 + 3 = 5, after five spaces and
    // right under the bracket. The list may go on after these three lines, which is why the size
    // is checked with at least.
    EXPECT_EQ(lines[0], (FailureLine{"syntax_error: unclosed bracket", true}));
    EXPECT_EQ(lines[1].text, "  sin(x");
    EXPECT_EQ(lines[2].text, "     ^");
}

TEST(RunLoopUsage, ThePageWidthFollowsTheTerminal) {
    // The page takes five columns less than the terminal and at most 75: 79 gives 74, while 80 and
    // 200 both give 75. At 4 or 0 columns the result is 0, where a plain unsigned subtraction
    // would wrap round to a huge width. An unknown width counts as wide enough.
    const std::vector<std::pair<std::optional<std::uint16_t>, std::uint16_t>> cases = {
        {60, 55}, {200, 75}, {80, 75}, {79, 74}, {4, 0}, {0, 0}, {std::nullopt, 75}};
    for (const auto& [columns, width] : cases) EXPECT_EQ(usage_page_width(columns), width);

    LoopBench bench;
    event::Usage failed;
    failed.result = std::make_shared<std::expected<std::vector<api::UsageTotal>, CliError>>(
        std::unexpected(CliError::internal(Text::plain("no usage"))));
    // A failure still fills the page, with its message as the one line, and needs no task number
    // as an answer does.
    bench.loop.handle(std::move(failed));
    ASSERT_EQ(bench.app.pages.usage_lines.size(), 1u);
    EXPECT_EQ(bench.app.pages.usage_lines[0].runs.at(0).text, "no usage");

    // The page at the terminal's width, the caller's lines after it.
    for (const auto& [columns, width] : std::vector<std::pair<std::uint16_t, std::size_t>>{{60, 55}, {200, 75}}) {
        // Copies the width into the function, because the loop keeps that function while columns
        // belongs to one turn of this for loop.
        bench.loop.set_columns([c = columns] { return std::optional<std::uint16_t>(c); });
        event::Usage page;
        page.result =
            std::make_shared<std::expected<std::vector<api::UsageTotal>, CliError>>(std::vector<api::UsageTotal>{});
        page.caller = protocol::CallerLimits{};
        bench.loop.handle(std::move(page));
        ASSERT_GE(bench.app.pages.usage_lines.size(), 2u);
        EXPECT_TRUE(bench.app.caller.has_value());
        const auto& last = bench.app.pages.usage_lines.back().runs.at(0).text;
        EXPECT_EQ(last, ui::usage::render_caller_lines(protocol::CallerLimits{}).back());
        for (const term::TextLine& line : bench.app.pages.usage_lines) {
            std::size_t shown = 0;
            for (const term::TextRun& run : line.runs) shown += term::display_width(run.text);
            // The last line comes from the caller's limits and isn't held to the page width. line
            // is a reference into usage_lines, so comparing addresses picks out that very line,
            // even if another has the same text.
            if (&line != &bench.app.pages.usage_lines.back()) {
                EXPECT_LE(shown, width) << columns;
            }
        }
    }
}

}  // namespace
}  // namespace tessarin::tui

namespace tessarin::tui {
namespace {

// An event names its question, and several entries can have the same one. The list holds the ask
// just started at 0, a running ask of another question at 1 and a finished ask of the same
// question at 2; the pieces have to go to 0 and leave 2 empty.
TEST(RunLoopAskEvent, FoldsIntoTheNewestRunningAskOfTheQuestion) {
    LoopBench bench;
    App& app = bench.app;
    // Builds an entry by hand, without a task behind it, so the list can hold asks that the loop
    // itself didn't start.
    auto running_ask = [](std::string question, bool finished) {
        HistoryEntry entry;
        entry.query = std::move(question);
        entry.ask = true;
        auto outcome = std::make_unique<ask::AskOutcome>();
        outcome->finished = finished;
        entry.outcome.value = EntryOutcome::Ask{std::move(outcome)};
        return entry;
    };
    const std::uint64_t task = bench.started(Action{Action::Ask{"why?"}});
    app.list.entries.push_back(running_ask("other", false));
    app.list.entries.push_back(running_ask("why?", true));
    // Wraps one value in an event of its own, since the loop takes over the pointer it is given.
    // The task number stays the same, also for the event sent after the end.
    auto send = [&](protocol::AskEvent::Variant value) {
        auto event = std::make_unique<protocol::AskEvent>();
        event->value = std::move(value);
        bench.loop.handle(event::AskEvent{task, "why?", std::move(event)});
    };
    send(protocol::AskEvent::Text{"It is "});
    protocol::AskEvent::Done done;
    done.usage.notice = protocol::UsageNotice{protocol::UsageNotice::CreditsLow{10, 3, 30, "2026-01-01T00:00:00Z"}};
    send(std::move(done));
    // The outcome lives behind a pointer in the entry, so this reference can still be read after
    // the last event has been handled.
    const auto& outcome = *std::get<EntryOutcome::Ask>(app.list.entries[0].outcome.value).outcome;
    EXPECT_EQ(outcome.text, "It is ");
    EXPECT_TRUE(outcome.finished);
    // The notice came with the usage of the closing event and has to end up on the entry, not just
    // in the outcome.
    EXPECT_TRUE(app.list.entries[0].notice);
    EXPECT_TRUE(std::get<EntryOutcome::Ask>(app.list.entries[2].outcome.value).outcome->text.empty());
    // Nothing runs for the question any more: a late event is dropped.
    send(protocol::AskEvent::Text{"late"});
    EXPECT_EQ(outcome.text, "It is ");
}

}  // namespace
}  // namespace tessarin::tui

namespace tessarin::tui {
namespace {

constexpr std::string_view LOOP_KEY = "sk-live-0123456789abcdef";

// What a person could read of the key: 9 of its characters in a row, more
// than its mask shows.
bool shows_key(std::string_view text) {
    // The key has 24 characters, so the windows of 9 start at 0 to 15, sixteen in all. One found
    // in the text is enough.
    for (std::size_t at = 0; at + 9 <= LOOP_KEY.size(); ++at)
        if (text.find(LOOP_KEY.substr(at, 9)) != std::string_view::npos) return true;
    return false;
}

// The tab as it would be drawn 80 columns wide, with a line break after each run. secret is passed
// on to the view, so a caller chooses whether the view knows the key or the entry has to be masked
// already.
std::string tab_text(const HistoryEntry& entry, AnswerTab tab, std::string_view secret) {
    std::string out;
    for (const term::TextLine& line : view::tab_body(entry, tab, 80, true, ui::appearance::appearance(), secret))
        for (const term::TextRun& run : line.runs) out += run.text + "\n";
    return out;
}

// Everything the workbench wrote into its folder.
std::string stored_text(const std::filesystem::path& folder) {
    // The files come in no fixed order, so the result is good for searching and not for comparing
    // as a whole. Subfolders are walked too, which takes in the saved answers.
    std::string out;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder))
        if (file.is_regular_file()) out += tui_testing::read_bytes(file.path());
    return out;
}

/// An answer that repeats `key`, by default the key as it is.
protocol::QueryResponse response_with_key(std::string_view written = LOOP_KEY) {
    const std::string key(written);
    protocol::QueryResponse response;
    response.status = protocol::Status::solved;
    // The key goes into the four places where an answer can carry text to the screen or the disk:
    // the plain result, its TeX, an engine message and the link in the renewal notice.
    response.result = protocol::Rendered{"f(" + key + ")", "\\mathrm{" + key + "}"};
    response.messages = {protocol::EngineMessage{"note", "the key " + key + " was read"}};
    response.usage.notice =
        protocol::UsageNotice{protocol::UsageNotice::RenewalFailed{"https://pay.example/?k=" + key}};
    return response;
}

TEST(RunLoopSecret, AnAnswerThatRepeatsTheKeyIsShownListedAndSavedMasked) {
    // The key whole, without its prefix or its first character, encoded, and cut by a character that shows.
    const std::string key(LOOP_KEY);
    // %2D and &#45; are both the hyphen, once encoded for a URL and once for HTML. In the last
    // form a full stop splits the key into 20 and 4 characters, and the first part alone is long
    // enough for shows_key to find.
    for (const std::string& written : {key, key.substr(8), key.substr(1), "sk%2Dlive&#45;" + key.substr(8),
                                       key.substr(0, 20) + "." + key.substr(20)}) {
        SCOPED_TRACE(written);
        LoopBench bench;
        App& app = bench.app;
        // Set before the result arrives, because masking happens on the way into the entry, ahead
        // of the list, the history and the saved answer.
        app.secret = LOOP_KEY;
        event::QueryDone done;
        done.query = "integrate(x, x)";
        done.task = bench.started(Action{Action::Query{done.query}});
        done.request = std::make_unique<protocol::QueryRequest>();
        done.request->query = done.query;
        done.result = std::make_shared<std::expected<protocol::QueryResponse, CliError>>(response_with_key(written));
        bench.loop.handle(std::move(done));
        ASSERT_EQ(app.list.entries.size(), 1u);
        const HistoryEntry& entry = app.list.entries[0];
        ASSERT_TRUE(entry.key.has_value());
        for (const AnswerTab tab : {AnswerTab::Result, AnswerTab::TeX, AnswerTab::Details}) {
            // Drawn without telling the view the key, so the text must have been masked when the
            // entry was made.
            const std::string shown = tab_text(entry, tab, {});
            EXPECT_FALSE(shows_key(shown)) << static_cast<int>(tab) << "\n" << shown;
        }
        // The mask has to be there, which tells a masked key from a result that was dropped
        // altogether.
        EXPECT_NE(tab_text(entry, AnswerTab::Result, {}).find(platform::secret_mask(LOOP_KEY)), std::string::npos);
        EXPECT_FALSE(shows_key(entry.preview()));
        ASSERT_TRUE(entry.notice.has_value());
        EXPECT_FALSE(shows_key(*entry.notice));
        const std::string stored = stored_text(bench.folder.path());
        // Shows that something was written at all; an empty folder would pass the next check
        // without proving anything.
        EXPECT_NE(stored.find("integrate"), std::string::npos) << "history and answer written";
        EXPECT_FALSE(shows_key(stored)) << stored;
    }
}

TEST(RunLoopSecret, AnAskThatRepeatsTheKeyShowsAndKeepsItMaskedEvenSplitAcrossPieces) {
    LoopBench bench;
    App& app = bench.app;
    app.secret = LOOP_KEY;
    const std::uint64_t task = bench.started(Action{Action::Ask{"what is my key?"}});
    const std::string key(LOOP_KEY);
    std::vector<protocol::AskEvent::Variant> events;
    events.push_back(protocol::AskEvent::Query{1, "solve(x = " + key + ", x)"});
    events.push_back(protocol::AskEvent::Answer{1, response_with_key()});
    // The text repeats the key twice, cut at different places: after 12 characters, and after 5,
    // with each rest in the next piece. Masking one piece at a time would miss the second, whose
    // first part is too short to be recognised by itself.
    events.push_back(protocol::AskEvent::Text{"It is " + key.substr(0, 12)});
    events.push_back(protocol::AskEvent::Text{key.substr(12) + ".\nAgain: " + key.substr(0, 5)});
    events.push_back(protocol::AskEvent::Text{key.substr(5) + "\n"});
    protocol::AskEvent::Done finished;
    // Points at the answer numbered 1 above as the main one of this ask.
    finished.primary = 1;
    finished.usage.notice = protocol::UsageNotice{protocol::UsageNotice::RenewalFailed{"https://pay.example/" + key}};
    events.push_back(std::move(finished));
    for (auto& value : events) {
        auto event = std::make_unique<protocol::AskEvent>();
        event->value = std::move(value);
        bench.loop.handle(event::AskEvent{task, "what is my key?", std::move(event)});
        const HistoryEntry& entry = app.list.entries.back();
        for (const AnswerTab tab : {AnswerTab::Result, AnswerTab::Steps, AnswerTab::TeX, AnswerTab::Details}) {
            // Checked after each event, also while the text ends in the middle of the key. The
            // view is given the secret here, as the piece that completes the key hasn't arrived
            // yet.
            const std::string shown = tab_text(entry, tab, app.secret);
            EXPECT_FALSE(shows_key(shown)) << static_cast<int>(tab) << "\n" << shown;
        }
    }
    // An empty optional means the stream ended without an error. What the ask leaves behind, on
    // the screen and on disk, is checked after this.
    bench.loop.handle(event::AskDone{task, "what is my key?", std::make_shared<std::optional<CliError>>()});
    const HistoryEntry& entry = app.list.entries.back();
    const auto& outcome = *std::get<EntryOutcome::Ask>(entry.outcome.value).outcome;
    EXPECT_FALSE(shows_key(outcome.text)) << outcome.text;
    // "It is " has 6 bytes, so the mask stands exactly where the key began, although the key came
    // in two pieces.
    EXPECT_EQ(outcome.text.find(platform::secret_mask(LOOP_KEY)), 6u) << outcome.text;
    ASSERT_TRUE(entry.notice.has_value());
    EXPECT_FALSE(shows_key(*entry.notice));
    const std::string stored = stored_text(bench.folder.path());
    EXPECT_NE(stored.find("what is my key?"), std::string::npos);
    EXPECT_FALSE(shows_key(stored)) << stored;
}

// A clock that moves on by `step` every time it is read, like a busy loop's.
class StepClock final : public platform::Clock {
public:
    explicit StepClock(std::chrono::milliseconds step) : step_(step) {}
    // Moves on first and then answers: with a step of 10 ms the readings are 10, 20, 30. now is
    // const in the interface, which is why now_ has to be mutable.
    TimePoint now() const override { return now_ += step_; }
    // Passes the time at once, without waiting for real.
    void sleep_for(Duration duration) override { now_ += duration; }

private:
    Duration step_;
    mutable TimePoint now_{};
};

// One piece of text for the question "why?". The test has to start its ask with the same question,
// as the loop looks for the entry by it.
event::AskEvent delta(std::uint64_t task, std::string text) {
    auto event = std::make_unique<protocol::AskEvent>();
    event->value = protocol::AskEvent::Text{std::move(text)};
    return event::AskEvent{task, "why?", std::move(event)};
}

TEST(RunLoopRun, AStreamOfManyPiecesCostsAFrameAndCtrlCEndsTheWaitBehindIt) {
    LoopBench bench;
    App& app = bench.app;
    const std::uint64_t task = bench.started(Action{Action::Ask{"why?"}});
    auto [sender, receiver] = EventChannel::make();
    for (int i = 0; i < 100000; ++i) {
        sender.send(delta(task, "x"));
        // Adds 100 ticks among the pieces. The task is waiting, so a tick asks for a frame, and
        // the burst must still be drawn once.
        if (i % 1000 == 0) sender.send(event::Tick{});
    }
    // Stands at the end of the queue, behind all the pieces, so the 100000 before it are still
    // taken. The run then ends because the sender is gone and not because of this key, which
    // merely stops the wait.
    sender.send(event::Key{ctrl_key(U'c')});
    // What the stream still sends after the stop is not taken.
    sender.send(delta(task, "late"));
    { auto gone = std::move(sender); }
    int frames = 0;
    std::string shown_at_stop;
    const auto done = bench.loop.run(receiver, [&](App& drawn, std::uint64_t tick) -> std::expected<void, CliError> {
        // A real frame, as long as there are few: a frame per piece would
        // redraw the growing answer a hundred thousand times.
        if (++frames <= 4) {
            term::Buffer buffer(term::Rect(0, 0, 100, 30));
            term::Frame frame{buffer, std::nullopt};
            draw_frame(frame, drawn, tick, ui::appearance::appearance());
        }
        return {};
    });
    EXPECT_TRUE(done);
    // The first frame, and one for the pieces, the ticks and the key.
    EXPECT_EQ(frames, 2);
    EXPECT_FALSE(app.waiting);
    // Besides clearing waiting, the stop has to let go of the task; that is what turns away the
    // piece that comes after it.
    EXPECT_FALSE(bench.loop.running());
    const auto& outcome = *std::get<EntryOutcome::Ask>(app.list.entries.back().outcome.value).outcome;
    // The exact length shows both that no piece was lost and that "late" wasn't added.
    EXPECT_EQ(outcome.text, std::string(100000, 'x'));
    EXPECT_TRUE(outcome.finished);
}

// The counterpart of the burst tests: here time passes while messages keep coming, so drawing
// can't be put off until the queue is empty.
TEST(RunLoopRun, MessagesThatNeverLetUpStillGetAFrameEachTick) {
    StepClock clock(std::chrono::milliseconds(10));
    App app;
    RunLoop loop(app, clock);
    // Makes each tick want a frame; when idle, a tick with nothing to remove asks for none. No
    // services are set, since ticks start no task.
    app.waiting = true;
    auto [sender, receiver] = EventChannel::make();
    for (int i = 0; i < 1200; ++i) sender.send(event::Tick{});
    { auto gone = std::move(sender); }
    int frames = 0;
    EXPECT_TRUE(loop.run(receiver, [&](App&, std::uint64_t) -> std::expected<void, CliError> {
        ++frames;
        return {};
    }));
    // The loop reads the clock about once a message: a frame every twelve or so, never one a tick.
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 200);
}

}  // namespace
}  // namespace tessarin::tui

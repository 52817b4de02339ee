// The header, the input box with its status and signature lines, and the
// footer, drawn into a buffer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assist/signature_help.hpp"
#include "protocol/text_utils.hpp"
#include "src/tui/app.hpp"
#include "src/tui/header_footer.hpp"
#include "src/tui/input_box.hpp"

namespace tessarin::tui::view {
namespace {

using term::Modifier;
using term::Rect;
using term::TermColor;
using term::TextLine;
using term::TextRun;
using term::TextStyle;
using ui::appearance::ColorMode;
using ui::appearance::Role;

// Draws the header, the input box and the footer into in-memory cell buffers and compares rows,
// cell styles and click regions with expected ones. Small builders supply the palette, a finding,
// a history entry and a signature. A test sets state on an App, calls a draw function or a line
// builder such as status_line, and reads back the buffer, the returned value or the App. Drawing
// the header and the input box also records click regions in the App, so tests that count regions
// start from a new App. These three colours differ, so the colour of a cell tells which role
// painted it.
const TermColor kBoxError = TermColor::from_rgb(200, 0, 0);
const TermColor kBoxWarning = TermColor::from_rgb(200, 200, 0);
const TermColor kBoxAccent = TermColor::from_rgb(0, 0, 200);

// Three roles get known colours; the rest of the palette stays as Appearance sets it. Tests that
// need another role's look therefore compare with rule_style for the same look, not with a
// constant. Passing false selects the plain character set for separators, signs and the prompt.
Appearance box_look(bool unicode = true) {
    Appearance look;
    look.color_mode = ColorMode::palette;
    look.unicode = unicode;
    look.palette.colors[static_cast<std::size_t>(Role::error)] = kBoxError;
    look.palette.colors[static_cast<std::size_t>(Role::warning)] = kBoxWarning;
    look.palette.colors[static_cast<std::size_t>(Role::accent)] = kBoxAccent;
    return look;
}

// Joins the runs and drops their styles, so a comparison does not depend on where the line is
// split into runs.
std::string text_of(const TextLine& line) { return protocol::concat_line_pieces(line.runs); }

// Buffer rows come back padded with blanks to the full width. Stripping them keeps expected
// strings short, but leading blanks stay and still count in the comparison.
std::string trimmed_row(const term::Buffer& buffer, std::size_t row) {
    std::string text = buffer.rows()[row];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The range is half open and counted in bytes of the input line: {1, 2} covers the second
// character of "abcd". The default message serves tests that look at the marks and not at the
// text.
protocol::Diagnostic box_finding(protocol::Severity severity, std::uint32_t start, std::uint32_t end,
                                 std::string message = "m") {
    protocol::Diagnostic d;
    d.severity = severity;
    d.span = {start, end};
    d.message = std::move(message);
    return d;
}

// Gives the footer something to show: tests push this entry and point list.shown at it, which
// turns the hint for Tab from "complete" into "answer".
HistoryEntry box_entry() {
    return HistoryEntry::stored(Record{1, "x", protocol::Status::solved, "", std::nullopt, false}, {});
}

// Builds help with a single form. The active index is passed on unchecked, so a test can ask for
// one past the parameters. The result is shared and const; a test that needs a variation has to
// copy the help first.
std::shared_ptr<const assist::SignatureHelp> box_signature(std::string label, std::vector<std::string> params,
                                                           std::uint64_t active, std::string about = "") {
    assist::SignatureInfo form;
    form.label = std::move(label);
    for (std::string& name : params) {
        assist::SignatureParam param;
        param.label = std::move(name);
        form.params.push_back(std::move(param));
    }
    form.about = std::move(about);
    assist::SignatureHelp help;
    help.signatures = {form};
    help.active_parameter = active;
    return std::make_shared<const assist::SignatureHelp>(std::move(help));
}

// ---- header

TEST(WorkbenchHeader, ChipsFitInPriorityOrderAndStandInDisplayOrder) {
    // The expected left and right ends are kept apart because the blanks between them depend on
    // the width.
    struct Case {
        std::uint16_t width;
        std::optional<std::string> plan;
        Mode mode;
        std::string left;
        std::string chips;
    };
    // Separators take three columns, so mode and effort need 10 + 3 + 14 = 27. At 38 without a
    // plan, 38 - 8 - 2 = 28 are free and both fit. At 76 with a plan, 60 are free: mode, effort,
    // steps, options and help take 56, while history would make 66 and usage 64. Options and help
    // thus rank before history in priority, though history stands before options in the row. In
    // Ask mode the steps chip is absent at any room, as the 200 column case shows.
    for (const Case& c : std::vector<Case>{
             // 8 + 6 + 2 reserved leaves 22: the effort chip (27 with the mode's) does not fit,
             // and the narrower ones after it are not tried.
             {38, "plus", Mode::Query, "Tessarin  plus", "mode query"},
             {38, std::nullopt, Mode::Query, "Tessarin", "mode query \u00B7 effort default"},
             {76, "plus", Mode::Query, "Tessarin  plus",
              "mode query \u00B7 effort default \u00B7 steps off \u00B7 options \u00B7 help"},
             {100, "plus", Mode::Query, "Tessarin  plus",
              "mode query \u00B7 effort default \u00B7 steps off \u00B7 history \u00B7 options \u00B7 usage \u00B7 "
              "help"},
             {200, "plus", Mode::Ask, "Tessarin  plus",
              "mode ask \u00B7 effort default \u00B7 history \u00B7 options \u00B7 usage \u00B7 help"},
         }) {
        // A new App per case keeps the region count below to what this one draw recorded.
        App app;
        app.plan = c.plan;
        app.input.mode = c.mode;
        term::Buffer buffer(Rect(0, 0, c.width, 1));
        draw_header(buffer, app, Rect(0, 0, c.width, 1), box_look());
        const std::string row = buffer.rows()[0];
        EXPECT_TRUE(row.starts_with(c.left + " ")) << row;
        // The row is not trimmed here, so the chips must end exactly in the last column.
        EXPECT_TRUE(row.ends_with(" " + c.chips)) << row;
        // One region per chip, none for the separators.
        std::size_t separators = 0;
        // The search resumes one byte on, inside the two-byte dot, where no new match can begin;
        // each separator is counted once. With n separators there are n + 1 chips.
        for (std::size_t at = c.chips.find("\u00B7"); at != std::string::npos; at = c.chips.find("\u00B7", at + 1))
            ++separators;
        EXPECT_EQ(app.click_regions.size(), separators + 1) << row;
    }
}

TEST(WorkbenchHeader, TheBrandIsBoldAndEachChipTakesPressesOnItsOwnCells) {
    App app;
    app.plan.emplace("plus");
    term::Buffer buffer(Rect(0, 0, 38, 1));
    draw_header(buffer, app, Rect(0, 0, 38, 1), box_look());
    EXPECT_TRUE(buffer.at(0, 0).modifiers.has(Modifier::bold));
    EXPECT_EQ(buffer.at(0, 0).fg, kBoxAccent);
    ASSERT_EQ(app.click_regions.size(), 1u);
    // "mode query" is 10 columns wide and flush right in 38, so its region starts at 38 - 10 = 28.
    EXPECT_EQ(app.click_regions[0], (ClickRegion{click::Mode{}, Rect(28, 0, 10, 1)}));
}

TEST(WorkbenchHeader, ChipsShowTheirStateInTheirLook) {
    const Appearance look = box_look();
    // Expected styles come from the same rules the chips use, so the test fixes which rule applies
    // and not what it looks like.
    const TextStyle emphasis = rule_style(Rule::emphasis, look);
    const TextStyle muted = rule_style(Rule::muted, look);
    App app;
    EXPECT_EQ(status_chips(Chip::Effort, app, look).span, (TextRun{"effort default", muted}));
    app.effort = protocol::EffortChoice{protocol::EffortChoice::Credits{250}};
    EXPECT_EQ(status_chips(Chip::Effort, app, look).span, (TextRun{"effort 250", emphasis}));
    app.effort = protocol::EffortChoice{protocol::EffortChoice::Level{protocol::Effort::deep}};
    EXPECT_EQ(status_chips(Chip::Effort, app, look).span.text, "effort deep");
    // With the choice removed the label falls back to "default", and the account's own level, once
    // known, follows in brackets.
    app.effort.reset();
    app.caller = protocol::CallerLimits{};
    app.caller->effort = protocol::Effort::quick;
    EXPECT_EQ(status_chips(Chip::Effort, app, look).span.text, "effort default (quick)");
    app.steps = true;
    EXPECT_EQ(status_chips(Chip::Steps, app, look).span, (TextRun{"steps on", emphasis}));
    app.input.mode = Mode::Ask;
    // The chip carries its click target along with its text, the same target the header test finds
    // in the recorded region.
    const RowItem mode = status_chips(Chip::Mode, app, look);
    EXPECT_EQ(mode.span, (TextRun{"mode ask", emphasis}));
    EXPECT_EQ(mode.target, ClickTarget{click::Mode{}});
}

// ---- input box

TEST(WorkbenchInputBox, TheLineScrollsOnlyToKeepTheCursorOnTheLastColumn) {
    // The cursor goes in as a byte offset and comes out as a screen column; the two differ for
    // wide characters. The last case has five characters of three bytes and two columns: byte 15
    // is column 10.
    struct Case {
        const char* line;
        std::size_t cursor;
        std::string row;
        std::uint16_t cursor_x;
        std::uint16_t scroll;
    };
    // Twelve columns: the prompt, a blank, ten for the text.
    for (const Case& c : std::vector<Case>{
             {"abcdefghi", 9, "\u258E abcdefghi", 11, 0},
             {"abcdefghij", 10, "\u258E bcdefghij", 11, 1},
             {"abcdefghijk", 0, "\u258E abcdefghij", 2, 0},
             {"abcdefghijk", 5, "\u258E abcdefghij", 7, 0},
             // A wide character cut by the left edge leaves a blank.
             {"\u65E5\u672C\u8A9E\u6587\u5B57", 15, "\u258E  \u672C\u8A9E\u6587\u5B57", 11, 1},
         }) {
        App app;
        app.input.line = c.line;
        app.input.cursor = c.cursor;
        term::Buffer buffer(Rect(0, 0, 12, 3));
        // The fourth argument picks the frame of the waiting sign and the fifth asks for the
        // compact box; neither matters for scrolling.
        const InputBox box = draw_input(buffer, app, Rect(0, 0, 12, 3), 0, false, box_look());
        EXPECT_EQ(trimmed_row(buffer, 0), c.row) << c.line;
        // The cursor may stand one past the text, so it needs a column too. Nine characters put it
        // at 2 + 9 = 11, the last column; with ten it would be 12, so the line scrolls by one and
        // it stays at 11.
        EXPECT_EQ(box.cursor, (term::Position{c.cursor_x, 0})) << c.line;
        EXPECT_EQ(box.area, Rect(0, 0, 12, 3));
        ASSERT_EQ(app.click_regions.size(), 1u);
        // The region holds the first text column and the scroll, which is what it takes to turn a
        // cell back into a column of the line: cell 11 at scroll 1 is 11 - 2 + 1 = 10.
        EXPECT_EQ(app.click_regions[0], (ClickRegion{click::Line{2, c.scroll}, Rect(0, 0, 12, 3)})) << c.line;
    }
}

TEST(WorkbenchInputBox, ThePromptFollowsTheFocusAndTurnsWhileWaiting) {
    const Appearance look = box_look();
    App app;
    term::Buffer buffer(Rect(0, 0, 20, 3));
    draw_input(buffer, app, Rect(0, 0, 20, 3), 0, false, look);
    EXPECT_EQ(buffer.at(0, 0).symbol(), "\u258E");
    EXPECT_EQ(buffer.at(0, 1).symbol(), "\u258E");
    // The bar covers the input row and the status row; the third row, kept for the signature, has
    // none.
    EXPECT_EQ(buffer.at(0, 2).symbol(), " ");
    EXPECT_EQ(buffer.at(0, 0).fg, kBoxAccent);

    app.focus = Focus::Answer;
    app.waiting = true;
    // A new buffer makes sure that no cell left from the previous draw passes for a new one.
    buffer = term::Buffer(Rect(0, 0, 20, 3));
    draw_input(buffer, app, Rect(0, 0, 20, 3), 5, false, look);
    EXPECT_EQ(buffer.at(0, 0).symbol(), "\u25D3");
    EXPECT_EQ(buffer.at(0, 0).fg, kBoxWarning);
    // The bar on the second row is still drawn without the focus, but loses the accent colour.
    EXPECT_NE(buffer.at(0, 1).fg, kBoxAccent);
    EXPECT_EQ(trimmed_row(buffer, 1), "\u258E Working\u2026");

    buffer = term::Buffer(Rect(0, 0, 20, 3));
    // Without Unicode both the waiting sign and the bar use ASCII characters.
    draw_input(buffer, app, Rect(0, 0, 20, 3), 7, false, box_look(false));
    EXPECT_EQ(buffer.at(0, 0).symbol(), "\\");
    EXPECT_EQ(buffer.at(0, 1).symbol(), "|");
}

TEST(WorkbenchInputBox, FindingsMarkTheirCharactersAndTheLastOneColoursThem) {
    using protocol::Severity;
    App app;
    app.input.line = "abcd";
    app.input.cursor = 4;
    app.input.diagnostics = {
        box_finding(Severity::error, 1, 2),
        box_finding(Severity::warning, 1, 2),
        // An empty range marks the character at its start.
        box_finding(Severity::error, 3, 3),
        // At the end of the line there is nothing to mark.
        box_finding(Severity::error, 4, 4),
    };
    term::Buffer buffer(Rect(0, 0, 20, 3));
    draw_input(buffer, app, Rect(0, 0, 20, 3), 0, false, box_look());
    // A mark is bold and underlined together. The colour is checked apart from it, since that
    // depends on the severity.
    const auto marked = [&](std::uint16_t x) {
        const term::Cell& cell = buffer.at(x, 0);
        return cell.modifiers.has(Modifier::bold) && cell.modifiers.has(Modifier::underlined);
    };
    // Text starts at column 2, so byte n of this ASCII line stands at column n + 2. The range 1 to
    // 2 marks column 3, the empty range at 3 marks column 5, and the one at 4 points past the "d"
    // to column 6, which stays plain.
    EXPECT_FALSE(marked(2));
    EXPECT_TRUE(marked(3));
    // The error and the warning cover the same character. The warning comes later in the list and
    // wins, so position decides here and not severity.
    EXPECT_EQ(buffer.at(3, 0).fg, kBoxWarning);
    EXPECT_FALSE(marked(4));
    EXPECT_TRUE(marked(5));
    EXPECT_EQ(buffer.at(5, 0).fg, kBoxError);
    EXPECT_FALSE(marked(6));

    // The status line shows the first finding, however little it marks.
    app.input.diagnostics = {box_finding(Severity::error, 4, 4, "unclosed")};
    // The hint follows the message after two blanks. The sign and its style form the first run,
    // which is why the style checks look at runs[0].
    app.input.diagnostics[0].hint = "add )";
    const TextLine status = status_line(app, box_look());
    EXPECT_EQ(text_of(status), "\u2718 unclosed  add )");
    EXPECT_EQ(status.runs[0].style, rule_style(Rule::error, box_look()));
    EXPECT_EQ(text_of(status_line(app, box_look(false))), "x unclosed  add )");
    app.input.diagnostics[0].severity = Severity::warning;
    EXPECT_EQ(status_line(app, box_look()).runs[0].style, rule_style(Rule::warning, box_look()));
}

TEST(WorkbenchInputBox, TheCompactBoxShowsTheSignatureOnlyWithoutFindingsOrWaiting) {
    App app;
    app.input.line = "integrate(x, ";
    app.input.cursor = app.input.line.size();
    app.input.signature = box_signature("integrate(f, x)", {"f", "x"}, 1);
    // The buffer is three rows high in both cases and only the drawing area shrinks to two. An
    // empty third row then shows that the compact box stays inside its area. The App is captured
    // by reference, so changes made between calls take effect.
    const auto second_row = [&](bool compact) {
        term::Buffer buffer(Rect(0, 0, 40, 3));
        draw_input(buffer, app, Rect(0, 0, 40, compact ? 2 : 3), 0, compact, box_look());
        return std::pair{trimmed_row(buffer, 1), trimmed_row(buffer, 2)};
    };
    EXPECT_EQ(second_row(true).first, "\u258E integrate(f, x)");
    EXPECT_EQ(second_row(true).second, "");
    // Status and signature compete for one row in the compact box, and a finding takes it. With
    // three rows both are shown, the signature below the status and indented by two blanks.
    app.input.diagnostics = {box_finding(protocol::Severity::error, 10, 10, "missing")};
    EXPECT_EQ(second_row(true).first, "\u258E \u2718 missing");
    EXPECT_EQ(second_row(false), (std::pair<std::string, std::string>{"\u258E \u2718 missing", "  integrate(f, x)"}));
    // The findings are cleared first, so that waiting alone is what displaces the signature.
    app.input.diagnostics.clear();
    app.waiting = true;
    EXPECT_EQ(second_row(true).first, "\u258E Working\u2026");
}

TEST(WorkbenchStatusLine, FollowsTheFirstCaseThatApplies) {
    struct Case {
        const char* name;
        Mode mode;
        const char* line;
        bool from_entry;
        bool unicode;
        std::string shown;
    };
    // A reading and "sent" can stand together, joined by a dot; the other texts exclude each
    // other. The line is set directly and check_line is not called, so "x+" carries no findings
    // and gives an empty status.
    for (const Case& c : std::vector<Case>{
             {"ask, empty", Mode::Ask, "  ", false, true, "type a question"},
             {"ask, sent", Mode::Ask, "why?", true, true, "sent"},
             {"ask, typed", Mode::Ask, "why?", false, true, ""},
             {"query, empty", Mode::Query, " ", false, true, "type a query"},
             {"a reading", Mode::Query, "x^2", false, true, "x\u00B2"},
             {"a reading and sent", Mode::Query, "x^2", true, true, "x\u00B2  \u00B7  sent"},
             {"no reading without Unicode", Mode::Query, "x^2", true, false, "sent"},
             {"only spacing differs", Mode::Query, "x+1", false, true, ""},
             {"does not parse", Mode::Query, "x+", false, true, ""},
         }) {
        App app;
        app.input.mode = c.mode;
        app.input.line = c.line;
        app.input.cursor = app.input.line.size();
        app.input.line_from_entry = c.from_entry;
        EXPECT_EQ(text_of(status_line(app, box_look(c.unicode))), c.shown) << c.name;
    }
}

TEST(WorkbenchStatusLine, SentIsGoneOnceTheLineIsEdited) {
    App app;
    // This text has no reading that differs by more than spacing, so "sent" is the whole status
    // when it appears.
    app.input.line = "x+1";
    app.input.cursor = 3;
    app.input.edit_line(app, term::KeyCode::enter, 0, false, false);
    EXPECT_EQ(text_of(status_line(app, box_look())), "sent");
    // Moving the cursor is enough to drop "sent", even though the text is unchanged.
    app.input.edit_line(app, term::KeyCode::left, 0, false, false);
    EXPECT_EQ(text_of(status_line(app, box_look())), "");
}

TEST(WorkbenchSignatureLine, MarksTheActiveParameterFoundAfterTheParenthesis) {
    const Appearance look = box_look();
    const TextStyle muted = rule_style(Rule::muted, look);
    // The mark adds modifiers to an empty style, so the active parameter does not take on the
    // muted look around it.
    const TextStyle marked = TextStyle{}.adding(Modifier::bold | Modifier::underlined);
    struct Case {
        const char* name;
        std::shared_ptr<const assist::SignatureHelp> help;
        std::vector<TextRun> runs;
    };
    // The help is shared and const, so the change is made on a copy. It writes to the second
    // parameter, which the help passed in must have.
    auto with_param_about = [](std::shared_ptr<const assist::SignatureHelp> help, std::string about) {
        assist::SignatureHelp copy = *help;
        copy.signatures[0].params[1].about = std::move(about);
        return std::make_shared<const assist::SignatureHelp>(std::move(copy));
    };
    // In the first case the parameter's own text replaces "Integrates.", the text of the form;
    // where the parameter has none, the form's text is shown. In "tab(a, b)" a search from the
    // start would hit the "a" in "tab". Index 7 with two parameters is held to the last, "y". If
    // the label lacks the name, the label stays in one muted run.
    for (const Case& c : std::vector<Case>{
             {"second parameter",
              with_param_about(box_signature("integrate(f, x)", {"f", "x"}, 1, "Integrates."), "The variable."),
              {{"integrate(f, ", muted}, {"x", marked}, {")", muted}, {"  The variable.", muted}}},
             {"the name before the parenthesis is not a parameter",
              box_signature("tab(a, b)", {"a", "b"}, 0),
              {{"tab(", muted}, {"a", marked}, {", b)", muted}}},
             {"an index past the parameters takes the last",
              box_signature("f(x, y)", {"x", "y"}, 7, "A form."),
              {{"f(x, ", muted}, {"y", marked}, {")", muted}, {"  A form.", muted}}},
             {"a parameter the label does not name",
              box_signature("g(x)", {"x", "n"}, 1, "About g."),
              {{"g(x)", muted}, {"  About g.", muted}}},
             {"no parameters", box_signature("pi()", {}, 0), {{"pi()", muted}}},
         }) {
        App app;
        app.input.signature = c.help;
        EXPECT_EQ(signature_line(app, look).runs, c.runs) << c.name;
    }
    App app;
    EXPECT_TRUE(signature_line(app, look).runs.empty());
    // The index of the form is treated unlike that of the parameter: past the end it gives an
    // empty line and is not held to the last form.
    assist::SignatureHelp beyond = *box_signature("f(x)", {"x"}, 0);
    beyond.active_signature = 1;
    app.input.signature = std::make_shared<const assist::SignatureHelp>(beyond);
    EXPECT_TRUE(signature_line(app, look).runs.empty());
}

// ---- footer

TEST(WorkbenchFooter, KeepsTheHintsThatFitBesideTheNotice) {
    struct Case {
        const char* name;
        std::uint16_t width;
        std::optional<std::string> notice;
        std::string row;
    };
    // The first three hints take 9 + 3 + 10 + 3 + 11 = 36 columns, which fits 38; F1 help would
    // make 46. A notice of 23 columns in 60 leaves 60 - 23 - 2 = 35, one too few for the third
    // hint. The first two take 22, and 15 blanks push the notice to the right edge. In 20 columns
    // the notice is cut and no hint is left.
    for (const Case& c : std::vector<Case>{
             {"38 columns", 38, std::nullopt, "Enter run \u00B7 Tab answer \u00B7 Ctrl-C quit"},
             {"wide", 120, std::nullopt,
              "Enter run \u00B7 Tab answer \u00B7 Ctrl-C quit \u00B7 F1 help \u00B7 Ctrl-S steps \u00B7 Ctrl-Y copy"},
             {"a notice takes its room and two columns", 60, "Copied to the clipboard",
              "Enter run \u00B7 Tab answer" + std::string(15, ' ') + "Copied to the clipboard"},
             {"a notice wider than the footer", 20, "Copied to the clipboard", "Copied to the clipbo"},
         }) {
        App app;
        app.list.entries.push_back(box_entry());
        app.list.shown = 0;
        if (c.notice) app.notice = Notice{*c.notice, {}, true};
        term::Buffer buffer(Rect(0, 0, c.width, 1));
        draw_footer(buffer, app, Rect(0, 0, c.width, 1), box_look());
        EXPECT_EQ(trimmed_row(buffer, 0), c.row) << c.name;
    }
}

TEST(WorkbenchFooter, TheHintSetFollowsThePageTheMenuAndTheFocus) {
    struct Case {
        const char* name;
        std::function<void(App&)> set;
        std::string first_hint;
    };
    // An open page decides before the menu, and the menu before the focus on the line. The menu
    // counts only when it is open and has items; either one alone leaves the usual hints.
    for (const Case& c : std::vector<Case>{
             {"line, nothing shown", [](App& app) { app.list.shown.reset(); }, "Enter run \u00B7 Tab complete"},
             {"line, shown", [](App&) {}, "Enter run \u00B7 Tab answer"},
             {"ask, nothing shown", [](App& app) { app.input.mode = Mode::Ask, app.list.shown.reset(); },
              "Enter ask \u00B7 F1 help"},
             {"ask, shown", [](App& app) { app.input.mode = Mode::Ask; }, "Enter ask \u00B7 Tab answer"},
             {"open menu",
              [](App& app) { app.input.completions = {CompletionItem{.label = "sin"}}, app.input.menu_open = true; },
              "Up/Down choose"},
             {"open menu without items", [](App& app) { app.input.menu_open = true; }, "Enter run \u00B7 Tab answer"},
             {"items, menu closed", [](App& app) { app.input.completions = {CompletionItem{.label = "sin"}}; },
              "Enter run \u00B7 Tab answer"},
             {"answer", [](App& app) { app.focus = Focus::Answer; }, "Alt-Left/Right tabs"},
             {"list", [](App& app) { app.focus = Focus::List; }, "Enter use"},
             {"help page over an open menu",
              [](App& app) {
                  // Page and menu are both open here, so the page's hints show which of the two
                  // goes first.
                  app.pages.overlay = Overlay::Help, app.input.menu_open = true,
                  app.input.completions = {CompletionItem{}};
              },
              "Up/Down scroll \u00B7 Esc close"},
             {"options", [](App& app) { app.pages.overlay = Overlay::Options; }, "Up/Down choose \u00B7 Left/Right"},
             {"list page", [](App& app) { app.pages.overlay = Overlay::ListPage; }, "Enter use"},
             {"wipe", [](App& app) { app.pages.overlay = Overlay::WipeAnswers; }, "y wipe"},
         }) {
        App app;
        app.list.entries.push_back(box_entry());
        app.list.shown = 0;
        // Runs after the entry is shown, so that a case can take it away again.
        c.set(app);
        term::Buffer buffer(Rect(0, 0, 120, 1));
        draw_footer(buffer, app, Rect(0, 0, 120, 1), box_look());
        // Only the start is compared; 120 columns leave enough room for the hints that tell the
        // sets apart.
        EXPECT_TRUE(buffer.rows()[0].starts_with(c.first_hint)) << c.name << ": " << buffer.rows()[0];
    }
}

TEST(WorkbenchFooter, KeysAreBoldAndDescriptionsMuted) {
    App app;
    app.notice = Notice{"nope", {}, false};
    term::Buffer buffer(Rect(0, 0, 60, 1));
    draw_footer(buffer, app, Rect(0, 0, 60, 1), box_look(false));
    EXPECT_TRUE(buffer.rows()[0].starts_with("Enter run - Tab complete - ")) << buffer.rows()[0];
    EXPECT_TRUE(buffer.at(0, 0).modifiers.has(Modifier::bold));
    // "Enter" fills columns 0 to 4 and a blank follows, so column 6 is the first letter of "run".
    EXPECT_FALSE(buffer.at(6, 0).modifiers.has(Modifier::bold));
    EXPECT_EQ(buffer.at(59, 0).symbol(), "e");
    // The false flag in the notice gives it the warning colour. Its text is flush right, so the
    // last letter of "nope" is in column 59.
    EXPECT_EQ(buffer.at(59, 0).fg, kBoxWarning);
}

}  // namespace
}  // namespace tessarin::tui::view

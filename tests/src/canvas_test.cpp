/*
 * Checks how lines of styled runs are folded into rows of terminal cells and printed, with or
 * without colour escapes. Two tables hold examples, one for folding and one for printing, and
 * single tests look at styles, labels and card layout. The last tests compare the line-by-line
 * writer with printing everything at once, also when the runs are cut into small pieces. The look
 * is shared state that decides the label style, so the fixture sets it before each test.
 */
#include "src/ui/canvas.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/utf8_text.hpp"
#include "tests/src/styled_look.hpp"

namespace tessarin::ui::canvas {
namespace {

using appearance::CanvasOptions;
using appearance::ColorMode;
using testing::line_text;
using testing::one_run;
using testing::plain;
using testing::run_texts;
using testing::use_look;

const TextStyle kBold = TextStyle{}.adding(Modifier::bold);

class Canvas : public ::testing::Test {
protected:
    // Some tests switch to another colour mode, so each one starts again from the palette.
    void SetUp() override { use_look(ColorMode::palette); }

    // Joins the runs of each row, so only text and breaks are compared; styles need a check of
    // their own.
    static std::vector<std::string> rows(const TextLine& line, std::size_t width) {
        std::vector<std::string> out;
        for (const auto& row : wrap_cells(line, width)) out.push_back(line_text(row));
        return out;
    }
};

TEST_F(Canvas, DisplayWidthOfCharacters) {
    struct Case {
        char32_t c;
        std::size_t width;
    };
    // Control characters, the combining accent and the zero-width space take no column, while the
    // Chinese character and the full-width letter take two.
    for (const auto& [c, width] : std::vector<Case>{{U'a', 1},
                                                    {U'\t', 0},
                                                    {U'\x7f', 0},
                                                    {U'\x85', 0},
                                                    {U'\u00e9', 1},
                                                    {U'\u0301', 0},
                                                    {U'\u4e2d', 2},
                                                    {U'\uff21', 2},
                                                    {U'\u25cf', 1},
                                                    {U'\u200b', 0}}) {
        EXPECT_EQ(display_width(c), width) << static_cast<unsigned>(c);
    }
    // Adds up to 1 for "a", 2 for the wide character, 1 for "e", and nothing for the accent and
    // the control character.
    EXPECT_EQ(display_width("a\u4e2de\u0301\x01"), 4u);
    // A byte that is not valid UTF-8 still takes one column.
    EXPECT_EQ(display_width("\xff"), 1u);
}

TEST_F(Canvas, LabelStyleFollowsTheColourMode) {
    EXPECT_EQ(label_style(), TextStyle{}.with_fg(testing::kMuted));
    // Without the palette the label is set apart by the dim attribute instead of a colour.
    use_look(ColorMode::ansi);
    EXPECT_EQ(label_style(), TextStyle{}.adding(Modifier::dim));
    use_look(ColorMode::none);
    EXPECT_EQ(label_style(), TextStyle{}.adding(Modifier::dim));
}

struct FoldCase {
    const char* name;
    TextLine line;
    // Widths below eight fold as eight: the alphabet gives the same four rows at 3 as at 8.
    std::size_t width;
    // Rows are listed without the blank at which they were broken; blanks at the end of the last
    // row stay.
    std::vector<std::string> rows;
};

// Derives from the fixture so that the palette is set before each example too.
class FoldExamples : public Canvas, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(FoldExamples, FoldsAsGiven) {
    const auto& c = GetParam();
    EXPECT_EQ(rows(c.line, c.width), c.rows);
}

// The first run has the style that labels have in the palette look, which lets the fold find the
// column where the value begins.
TextLine card(std::string label, std::string value) {
    return TextLine{{{std::move(label), TextStyle{}.with_fg(testing::kMuted)}, {std::move(value), kBold}}, {}, {}};
}

// In "card" the label fills 8 of 20 columns. "alpha beta" takes 10 of the other 12, and " gamma"
// would make it 16, so the row breaks there and the next one is indented by 8. The indent stops at
// half the width: a label of 30 columns at width 40 is followed by rows indented by 20. A glyph, a
// list number or leading blanks set an indent in the same way. A wide character may stand one
// column over the edge, as in the last case, where the row takes 9 columns of 8.
INSTANTIATE_TEST_SUITE_P(
    Canvas, FoldExamples,
    ::testing::Values(
        FoldCase{"card",
                 card("result  ", "alpha beta gamma delta epsilon"),
                 20,
                 {"result  alpha beta", "        gamma delta", "        epsilon"}},
        FoldCase{"status_glyph",
                 one_run("\u25cf solved with a rather long explanation"),
                 20,
                 {"\u25cf solved with a", "  rather long", "  explanation"}},
        FoldCase{"list_number",
                 one_run("12. supercalifragilisticexpialidocious word"),
                 16,
                 {"12. supercalifra", "    gilisticexpi", "    alidocious", "    word"}},
        FoldCase{"no_space", one_run("abcdefghijklmnopqrstuvwxyz"), 8, {"abcdefgh", "ijklmnop", "qrstuvwx", "yz"}},
        FoldCase{"below_eight_is_eight",
                 one_run("abcdefghijklmnopqrstuvwxyz"),
                 3,
                 {"abcdefgh", "ijklmnop", "qrstuvwx", "yz"}},
        FoldCase{"exactly_wide", one_run("abcd efgh"), 9, {"abcd efgh"}},
        FoldCase{"one_more_column", one_run("abcd efghi"), 9, {"abcd", "efghi"}},
        FoldCase{"leading_spaces", one_run("   one two three four"), 12, {"   one two", "   three", "   four"}},
        FoldCase{"label_capped_at_half",
                 card(std::string(28, 'L') + "  ", "aaaa bbbb cccc dddd"),
                 40,
                 {std::string(28, 'L') + "  aaaa bbbb", std::string(20, ' ') + "cccc dddd"}},
        FoldCase{
            "one_cell_label_run_is_no_column", card("\u25cf", " x yyyyyyyyyy"), 8, {"\u25cf x", "  yyyyyy", "  yyyy"}},
        FoldCase{"last_row_keeps_trailing_spaces", one_run("aaaa bbbb   "), 8, {"aaaa", "bbbb   "}},
        FoldCase{"space_in_indent_is_no_break", one_run("\u25cf abcdefghijkl"), 8, {"\u25cf abcdef", "  ghijkl"}},
        FoldCase{
            "wide_characters", one_run("\u4e2d\u6587\u4e2d\u6587\u4e2d"), 8, {"\u4e2d\u6587\u4e2d\u6587", "\u4e2d"}},
        FoldCase{"wide_at_width_one",
                 one_run("\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d"),
                 1,
                 {"\u4e2d\u4e2d\u4e2d\u4e2d", "\u4e2d\u4e2d\u4e2d\u4e2d", "\u4e2d"}},
        FoldCase{"combining_marks_are_free",
                 one_run("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"),
                 8,
                 {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301"}},
        FoldCase{
            "break_then_space_then_wide", one_run("abcdefgh ijklmno\u4e2d"), 8, {"abcdefgh", "", "ijklmno\u4e2d"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Canvas, LineThatFitsComesBackUnchanged) {
    TextLine line = one_run("short", kBold);
    // Style and alignment are set so that the comparison shows they survive when nothing has to be
    // folded.
    line.style = TextStyle{}.with_fg(testing::kAccent);
    line.alignment = Alignment::right;
    const auto out = wrap_cells(line, 40);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], line);

    const TextLine empty;
    // An empty line gives one empty row, not none, so blank lines keep their place in the output.
    EXPECT_EQ(wrap_cells(empty, 1), std::vector<TextLine>{empty});
}

TEST_F(Canvas, FoldedRowsMergeStylesAndIndentUnstyled) {
    const auto rows = wrap_cells(card("result  ", "alpha beta gamma delta epsilon"), 20);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(run_texts(rows[0]), (std::vector<std::string>{"result  ", "alpha beta"}));
    EXPECT_EQ(run_texts(rows[1]), (std::vector<std::string>{"        ", "gamma delta"}));
    // The indent is a run of its own without style, so the value's bold does not spread to the
    // blanks before it.
    EXPECT_EQ(rows[1].runs[0].style, TextStyle{});
    EXPECT_EQ(rows[1].runs[1].style, kBold);

    // The line style is laid under every run; folded rows carry none themselves.
    TextLine line = one_run("alpha beta gamma", kBold);
    // The colour comes from the line and the bold from the run, so a style with both proves that
    // the two were combined.
    line.style = TextStyle{}.with_fg(testing::kAccent);
    line.alignment = Alignment::center;
    const auto folded = wrap_cells(line, 8);
    ASSERT_EQ(folded.size(), 3u);
    for (const auto& row : folded) {
        EXPECT_EQ(row.style, TextStyle{});
        EXPECT_FALSE(row.alignment.has_value());
        // The last run is taken because it holds the row's text whether or not an indent comes
        // before it.
        EXPECT_EQ(row.runs.back().style, line.style.patch(kBold));
    }
}

TEST_F(Canvas, CardLinesPadLabelsByCharacters) {
    std::vector<CardRow> rows;
    rows.push_back({"result", {plain("x")}});
    rows.push_back({"tex", {plain("y"), TextRun{"z", kBold}}});
    // A label of 3 characters in 5 bytes. It gets 5 blanks to reach the 8 columns of "result" and
    // its two blanks; padding by bytes would add only 3.
    rows.push_back({"\u00e9t\u00e9", {}});
    const auto lines = card_lines(std::move(rows));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(run_texts(lines[0]), (std::vector<std::string>{"result  ", "x"}));
    EXPECT_EQ(run_texts(lines[1]), (std::vector<std::string>{"tex     ", "y", "z"}));
    // A row without a value still gives a line, made of the label run alone.
    EXPECT_EQ(run_texts(lines[2]), (std::vector<std::string>{"\u00e9t\u00e9     "}));
    for (const auto& line : lines) EXPECT_EQ(line.runs[0].style, label_style());
    EXPECT_EQ(lines[1].runs[2].style, kBold);
    EXPECT_TRUE(card_lines({}).empty());

    // A folded card row continues under its value.
    std::vector<CardRow> long_row;
    long_row.push_back({"tex", {plain("one two three four five six")}});
    // Only there to widen the label column: the longest label of all rows sets it, so "tex" is
    // padded to 8 too.
    long_row.push_back({"result", {}});
    // 12 columns are left for the value. "one two three" needs 13, so the first row ends after
    // "two".
    const auto folded = wrap_cells(card_lines(std::move(long_row))[0], 20);
    ASSERT_EQ(folded.size(), 3u);
    EXPECT_EQ(line_text(folded[1]), "        three four");
    EXPECT_EQ(line_text(folded[2]), "        five six");
}

TEST_F(Canvas, CardRowsHangUnderTheirValueInEveryColourMode) {
    for (const auto mode : {ColorMode::palette, ColorMode::ansi, ColorMode::none}) {
        // Must come before `card_lines`, which gives the label the style of the current mode; the
        // fold then has to know that style again.
        use_look(mode);
        std::vector<CardRow> rows;
        rows.push_back({"status", {TextRun{"partial with a rather long explanation", kBold}}});
        const auto folded = wrap_cells(card_lines(std::move(rows))[0], 24);
        ASSERT_EQ(folded.size(), 3u) << static_cast<int>(mode);
        EXPECT_EQ(line_text(folded[0]), "status  partial with a");
        EXPECT_EQ(line_text(folded[1]), "        rather long");
        EXPECT_EQ(line_text(folded[2]), "        explanation");
    }
}

TEST_F(Canvas, LabelLinePutsTheColonInTheLabelRun) {
    const TextStyle red = TextStyle{}.with_fg(testing::kError);
    const TextLine line = label_line("error", red, {plain("boom"), TextRun{"!", kBold}});
    // The colon and the blank after it belong to the label and take its style, while the runs
    // passed in follow as they were.
    EXPECT_EQ(line.runs, (std::vector<TextRun>{{"error: ", red}, {"boom", {}}, {"!", kBold}}));
    EXPECT_EQ(line.style, TextStyle{});
    EXPECT_FALSE(line.alignment.has_value());
}

struct PrintCase {
    const char* name;
    std::vector<TextLine> lines;
    // The width in columns, then whether escapes are written.
    CanvasOptions options;
    // Rows are joined by line feeds with none after the last, so no lines give an empty text.
    std::string expected;
};

// A fixture of its own, since the printing examples take another parameter type than the folding
// ones.
class PrintExamples : public Canvas, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintExamples, PrintsAsGiven) {
    const auto& c = GetParam();
    EXPECT_EQ(print_canvas(c.lines, c.options), c.expected);
}

const TextStyle kRed = TextStyle{}.with_fg(TermColor::named(TermColor::Kind::red));
// Reads `kRed`, so the constant must stand above `kOnBlue`: objects of one file are initialised in
// the order they are written.
TextStyle red_on_blue() {
    TextStyle style = kRed;
    style.bg = TermColor::named(TermColor::Kind::blue);
    return style;
}
const TextStyle kOnBlue = red_on_blue();

// An escape is written only where a visible character needs another style than the one before. In
// "red_word_then_plain" the two plain blanks stay under red, and the reset comes just before
// "rest". Each escape starts with 0, which clears everything, so the codes after it give the full
// style. For the same reason the blue background of blanks between two red words is never printed.
// Blanks at the end of a row and empty rows at the end of the text are dropped.
INSTANTIATE_TEST_SUITE_P(
    Canvas, PrintExamples,
    ::testing::Values(
        PrintCase{"nothing", {}, {80, true}, ""},
        PrintCase{"trailing_blank_rows_go",
                  {one_run("a"), one_run(""), one_run("b"), one_run("   "), {}},
                  {80, false},
                  "a\n\nb"},
        PrintCase{"trailing_blanks_go", {one_run("a  b      ")}, {10, false}, "a  b"},
        PrintCase{"unstyled_in_colour", {one_run("ab")}, {80, true}, "\x1b[0mab\x1b[0m"},
        PrintCase{"red_word_then_plain",
                  {TextLine{{{"word", kRed}, {"  ", {}}, {"rest", {}}}, {}, {}}},
                  {80, true},
                  "\x1b[0;31mword  \x1b[0mrest\x1b[0m"},
        PrintCase{"bold_rgb",
                  {one_run("x", TextStyle{}.with_fg(TermColor::from_rgb(255, 179, 102)).adding(Modifier::bold))},
                  {80, true},
                  "\x1b[0;1;38;2;255;179;102mx\x1b[0m"},
        PrintCase{"indexed",
                  {one_run("x", TextStyle{}.with_fg(TermColor::from_index(215)))},
                  {80, true},
                  "\x1b[0;38;5;215mx\x1b[0m"},
        PrintCase{"same_style_one_escape",
                  {TextLine{{{"ab", kRed}, {"cd", kRed}}, {}, {}}},
                  {80, true},
                  "\x1b[0;31mabcd\x1b[0m"},
        PrintCase{"blanks_never_change_style",
                  {TextLine{{{"ab", kRed}, {"  ", kOnBlue}, {"cd", kRed}}, {}, {}}},
                  {80, true},
                  "\x1b[0;31mab  cd\x1b[0m"},
        PrintCase{"indent_before_first_escape", {one_run("  x")}, {80, true}, "  \x1b[0mx\x1b[0m"},
        PrintCase{"line_style_reaches_runs",
                  {TextLine{{{"a", {}}, {"b", kRed}}, TextStyle{}.adding(Modifier::italic), {}}},
                  {80, true},
                  "\x1b[0;3ma\x1b[0;3;31mb\x1b[0m"},
        PrintCase{"removed_attributes_not_shown",
                  {one_run("x", TextStyle{{}, {}, {}, Modifier::bold | Modifier::dim, Modifier::dim})},
                  {80, true},
                  "\x1b[0;1mx\x1b[0m"},
        PrintCase{"wide_at_the_edge", {one_run("abcdef\u4e2d")}, {8, false}, "abcdef\u4e2d"},
        PrintCase{"folds_to_rows", {one_run("alpha beta gamma delta")}, {12, false}, "alpha beta\ngamma delta"},
        PrintCase{"rows_below_eight_are_whole", {one_run("abcdefghij")}, {1, false}, "abcdefgh\nij"},
        PrintCase{"row_wider_than_width_is_whole",
                  {one_run("abcdefgh ijklmno\u4e2d")},
                  {8, false},
                  "abcdefgh\n\nijklmno\u4e2d"},
        PrintCase{"combining_mark_stays_with_its_letter", {one_run("e\u0301 ")}, {8, true}, "\x1b[0me\u0301\x1b[0m"},
        PrintCase{"invalid_bytes_pass", {one_run("a\xff")}, {8, false}, "a\xff"},
        PrintCase{"invalid_byte_is_its_own_cluster", {one_run("a\xff ")}, {8, false}, "a\xff"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Canvas, WriterWritesEachLineAsItIsGivenAndHoldsOnlyEmptyRows) {
    // What has been written after each line; the whole is print_canvas's text.
    const struct {
        TextLine line;
        // All text written so far, not just what this step adds.
        std::string written;
    } steps[] = {
        {one_run("alpha beta gamma delta"), "alpha beta\ngamma delta"},
        {one_run(""), "alpha beta\ngamma delta"},
        {one_run("   "), "alpha beta\ngamma delta"},
        {one_run("b"), "alpha beta\ngamma delta\n\n\nb"},
        {one_run(""), "alpha beta\ngamma delta\n\n\nb"},
    };
    std::string written;
    // The writer hands its text over in pieces, and the callback joins them in `written`, which
    // has to outlive the writer.
    CanvasWriter writer({12, false}, [&written](std::string_view text) { written += text; });
    std::vector<TextLine> lines;
    // The empty line and the line of blanks write nothing at first. When "b" arrives, three line
    // feeds come before it: one ends "gamma delta" and two stand for the rows held back. The last
    // empty line is never written.
    for (const auto& step : steps) {
        writer.line(step.line);
        lines.push_back(step.line);
        EXPECT_EQ(written, step.written) << lines.size();
    }
    // Holds without a closing call, because whatever is still held back is empty rows, which
    // `print_canvas` drops as well.
    EXPECT_EQ(written, print_canvas(lines, {12, false}));
}

/// A line and the rows the whole-line fold gave it.
struct StreamCase {
    const char* name;
    TextLine line;
    std::size_t width;
    std::vector<std::string> rows;
};

// The same style as the label of `card`, so a first run in it is taken as a label.
const TextStyle kMutedText = TextStyle{}.with_fg(testing::kMuted);

TextLine runs_of(std::vector<TextRun> runs, TextStyle style = {}) { return TextLine{std::move(runs), style, {}}; }

/// `line` with its runs cut into pieces of `chars` characters each, in their
/// run's style.
TextLine cut_runs(const TextLine& line, std::size_t chars) {
    TextLine out{{}, line.style, line.alignment};
    // An empty run gives no piece at all, so the cut line can also have fewer runs than the
    // original.
    for (const TextRun& run : line.runs) {
        std::size_t pos = 0;
        while (pos < run.text.size()) {
            const std::size_t start = pos;
            // Each call moves `pos` past one character, so a cut never falls inside its bytes. An
            // accent counts as a character of its own and can be parted from its letter.
            for (std::size_t n = 0; n < chars && pos < run.text.size(); ++n) platform::decode_utf8_lossy(run.text, pos);
            // The last piece of a run may be shorter: seven characters cut by five give five and
            // two.
            out.runs.push_back({run.text.substr(start, pos - start), run.style});
        }
    }
    return out;
}

TEST_F(Canvas, RunByRunFoldGivesTheRowsOfTheWholeLine) {
    // The cases aim at what is hard to know before the whole line has been seen. In
    // "label_column_found_late" the label of 21 columns is longer than the first row, yet the next
    // rows are indented by 6, half of 12. In "indent_past_half" ten leading blanks are cut to the
    // same 6. A muted run that does not end in blanks, as in "label_run_without_column", sets no
    // indent.
    const StreamCase cases[] = {
        {"wide_after_glyph",
         one_run("\u25cf \u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587"),
         9,
         {"\u25cf \u4e2d\u6587\u4e2d", "  \u6587\u4e2d\u6587", "  \u4e2d\u6587\u4e2d", "  \u6587"}},
        {"long_word_under_label",
         card("result  ", "supercalifragilisticexpialidocious and more"),
         16,
         {"result  supercal", "        ifragili", "        sticexpi", "        alidocio", "        us and",
          "        more"}},
        {"style_changes_mid_word",
         runs_of({{"alp", kRed}, {"ha be", kBold}, {"ta gam", {}}, {"ma delta", kRed}}),
         8,
         {"alpha", "beta", "gamma", "delta"}},
        {"indent_hangs",
         one_run("    indented text that folds over several rows"),
         16,
         {"    indented", "    text that", "    folds over", "    several rows"}},
        {"indent_past_half",
         one_run(std::string(10, ' ') + "aaa bbb ccc"),
         12,
         {"      ", "      aaa", "      bbb", "      ccc"}},
        // The label run is longer than the first row: its column shows late.
        {"label_column_found_late",
         runs_of({{"aaaa bbbb cccc dddd  ", kMutedText}, {"eeee ffff gggg", {}}}),
         12,
         {"aaaa bbbb", "      cccc", "      dddd", "      eeee", "      ffff", "      gggg"}},
        {"label_run_without_column",
         runs_of({{"aaaa bbbb cccc dddd eeee", kMutedText}, {" 12. x y z", {}}}),
         10,
         {"aaaa bbbb", "cccc dddd", "eeee 12.", "x y z"}},
        {"label_glyph_without_column",
         runs_of({{"\u25cf solved", kMutedText}, {" then more words here", {}}}),
         10,
         {"\u25cf solved", "  then", "  more", "  words", "  here"}},
        {"many_digits",
         one_run("123456789012. word word"),
         8,
         {"12345678", "    9012", "    .", "    word", "    ", "    word"}},
        {"line_style_under_runs",
         runs_of({{"alpha ", {}}, {"beta gamma", kRed}}, TextStyle{}.adding(Modifier::italic)),
         8,
         {"alpha", "beta", "gamma"}},
        {"empty_runs_between",
         runs_of({{"", kRed}, {"ab", {}}, {"", kBold}, {"cd ef gh ij", kRed}}),
         8,
         {"abcd ef", "gh ij"}},
        {"combining_and_invalid",
         one_run("e\u0301e\u0301 \xff\xfe abc defgh ij"),
         8,
         {"e\u0301e\u0301 \xff\xfe", "abc", "defgh ij"}},
        {"spaces_only_between", one_run("abcdefgh        ijk"), 8, {"abcdefgh", "", "ijk"}},
        {"wide_after_number",
         one_run("12. \u4e2d\u6587\u4e2d\u6587\u4e2d\u6587\u4e2d\u6587"),
         8,
         {"12. \u4e2d\u6587", "    \u4e2d\u6587", "    \u4e2d\u6587", "    \u4e2d\u6587"}},
    };
    for (const auto& c : cases) {
        // Pins the text of the rows by hand; the checks below only compare results with each
        // other.
        EXPECT_EQ(rows(c.line, c.width), c.rows) << c.name;
        const auto whole = wrap_cells(c.line, c.width);
        const CanvasOptions options{static_cast<std::uint16_t>(c.width), true};
        const std::string printed = print_canvas(std::vector<TextLine>{c.line}, options);
        // Pieces of one character put a run border at each possible place; 2 and 5 move the
        // borders against words and row ends.
        for (const std::size_t chars : {1, 2, 5}) {
            const TextLine cut = cut_runs(c.line, chars);
            // Compares runs and styles as well as text, so pieces of the same style have to be
            // joined again in the folded rows.
            EXPECT_EQ(wrap_cells(cut, c.width), whole) << c.name << " in runs of " << chars;
            std::string written;
            // A new writer for each cut, because a writer remembers what it has already written
            // and which empty rows it holds back.
            CanvasWriter writer(options, [&written](std::string_view text) { written += text; });
            writer.line(cut);
            // The escapes must match too: a border between two runs of one style may not add
            // another escape.
            EXPECT_EQ(written, printed) << c.name << " in runs of " << chars;
        }
    }
}

TEST_F(Canvas, ManyRowsAreAllPrinted) {
    // More rows than a 16-bit number can count, which ends at 65535.
    std::vector<TextLine> lines(70000, one_run("x"));
    const std::string out = print_canvas(lines, {80, false});
    // One byte for each "x" and a line feed between rows but not after the last: 70000 + 69999 =
    // 139999.
    EXPECT_EQ(out.size(), 70000u * 2 - 1);
}

}  // namespace
}  // namespace tessarin::ui::canvas

/*
 * Checks how result, status, step and help texts are cut into lines and how each line is split
 * into styled runs. Expected values compare run by run, so the split matters as much as the text:
 * lines from style_lines() and step_lines() start with a run for the indent, even an empty one,
 * while the error, answer and status lines recognised by compact_lines() have none. Styles come
 * from the installed look, which is shared by the whole process. The fixture therefore installs
 * the palette before each test, and the parameter tables, built earlier, install it themselves.
 */
#include "src/ui/lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "protocol/response.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/highlight.hpp"
#include "tests/src/styled_look.hpp"

namespace tessarin::ui::lines {
namespace {

using appearance::ColorMode;
using highlight::highlight;
using testing::use_look;

// These are the styles of the palette mode. They hold only while that look is installed, so the
// tests that switch modes spell out their own.
const TextStyle kLabel = TextStyle{}.with_fg(testing::kMuted);
const TextStyle kErrorStyle = TextStyle{}.with_fg(testing::kError).adding(Modifier::bold);
const TextStyle kWarningStyle = TextStyle{}.with_fg(testing::kWarning).adding(Modifier::bold);
const TextStyle kStepNumber = TextStyle{}.with_fg(testing::kAccent);
// A backtick is a run of its own in the label style, apart from the expression it encloses.
const TextRun kTick{"`", kLabel};

// A run with the default style. It is also used with an empty string, for the indent of a line
// that has none.
TextRun plain(std::string text) { return TextRun{std::move(text), {}}; }

/// Runs built from pieces: single runs and whole highlighted texts.
std::vector<TextRun> runs(std::initializer_list<std::vector<TextRun>> parts) {
    // highlight() returns several runs for one expression, so a line is put together from vectors,
    // and single runs are wrapped with one() to fit in.
    std::vector<TextRun> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
std::vector<TextRun> one(TextRun r) { return {std::move(r)}; }

class Lines : public ::testing::Test {
protected:
    // Tests such as StylesFollowTheColourMode leave another look behind, so the palette is set
    // anew for each test.
    void SetUp() override { use_look(ColorMode::palette); }
};

// Needs no fixture, as the second argument alone chooses between Unicode and ASCII. Cut shares its
// glyph with partial, and error with unknown, so the glyph alone does not tell these apart.
TEST(StatusGlyph, EveryStatusHasAUnicodeAndAnAsciiGlyphOfOneColumn) {
    using protocol::Status;
    struct Case {
        Status status;
        std::string_view unicode;
        std::string_view ascii;
    };
    for (const Case& c : {Case{Status::solved, "\u25CF", "*"}, Case{Status::cut, "\u25D0", "~"},
                          Case{Status::partial, "\u25D0", "~"}, Case{Status::unevaluated, "\u25CB", "o"},
                          Case{Status::error, "\u2718", "x"}, Case{Status::unknown, "\u2718", "x"}}) {
        EXPECT_EQ(lines::status_glyph(c.status, true), c.unicode);
        EXPECT_EQ(lines::status_glyph(c.status, false), c.ascii);
    }
}

// A line feed ends a line rather than separating two: "a\n" is one line and an empty text has
// none. A carriage return is removed only directly before a line feed, so "a\r" keeps it.
TEST_F(Lines, SplitLinesAtLineFeeds) {
    using V = std::vector<std::string_view>;
    EXPECT_EQ(split_lines(""), V{});
    EXPECT_EQ(split_lines("a"), V{"a"});
    EXPECT_EQ(split_lines("a\r\nb\n"), (V{"a", "b"}));
    EXPECT_EQ(split_lines("a\n\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(split_lines("\n"), V{""});
    EXPECT_EQ(split_lines("a\r"), V{"a\r"});
}

// The name becomes part of the test name, where GoogleTest wants unique names made of letters,
// digits and underscores.
struct CompactCase {
    const char* name;
    const char* line;
    bool first_is_query;
    std::vector<TextRun> runs;
};

// Deriving from Lines runs its SetUp for every parameter as well, so compact_lines() sees the same
// look the table was built with.
class CompactExamples : public Lines, public ::testing::WithParamInterface<CompactCase> {};

TEST_P(CompactExamples, StylesTheLine) {
    const auto& c = GetParam();
    const auto out = compact_lines(c.line, c.first_is_query);
    // ASSERT stops the test here, since the checks below would read out[0] of an empty vector.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].runs, c.runs);
    // Styling sits on the runs only; the line itself keeps the default style and no alignment.
    EXPECT_EQ(out[0].style, TextStyle{});
    EXPECT_FALSE(out[0].alignment.has_value());
}

// The styles are read from the look, so the table is built after it is installed.
std::vector<CompactCase> compact_cases() {
    use_look(ColorMode::palette);
    // error:, answer: and status: count only in lower case at the start of a line, and status:
    // only with a known word. "status: bogus" and "Status: cut" are treated as ordinary labelled
    // lines, which shows in their leading empty run. With the query flag set, even "error: x" is
    // highlighted as an expression. Solved keeps the quiet label style, while the words for less
    // than a full result stand out.
    return {
        {"query_first", "error: x", true, highlight("error: x")},
        {"error", "error: x", false, {{"error: ", kErrorStyle}, plain("x")}},
        {"answer", "answer: x + 1", false, runs({one({"answer: ", kLabel}), highlight("x + 1")})},
        {"status_partial", "status: partial", false, {{"status: ", kLabel}, {"partial", kWarningStyle}}},
        {"status_with_note",
         "status: partial (the limit ran out)",
         false,
         {{"status: ", kLabel}, {"partial", kWarningStyle}, {" (the limit ran out)", kLabel}}},
        {"status_solved", "status: solved", false, {{"status: ", kLabel}, {"solved", kLabel}}},
        {"status_cut", "status: cut", false, {{"status: ", kLabel}, {"cut", kWarningStyle}}},
        {"status_unevaluated", "status: unevaluated", false, {{"status: ", kLabel}, {"unevaluated", kWarningStyle}}},
        {"status_error", "status: error", false, {{"status: ", kLabel}, {"error", kErrorStyle}}},
        {"status_unknown_word", "status: bogus", false, {plain(""), {"status: ", kLabel}, plain("bogus")}},
        {"status_capitalised", "Status: cut", false, {plain(""), {"Status: ", kLabel}, plain("cut")}},
        {"indented_error", "  error: x", false, {plain("  "), plain("error: x")}},
        {"no_label", "x^2/2", false, {plain(""), plain("x^2/2")}},
        {"other_label", "tex: \\frac{x^2}{2}", false, {plain(""), {"tex: ", kLabel}, plain("\\frac{x^2}{2}")}},
        {"numbered_step", "  1. use `x`", false,
         runs({one(plain("  ")), one({"1. ", kStepNumber}), one(plain("use ")), one(kTick), highlight("x"),
               one(kTick)})},
    };
}

// GoogleTest evaluates the table while it registers the tests, before any SetUp has run.
INSTANTIATE_TEST_SUITE_P(Lines, CompactExamples, ::testing::ValuesIn(compact_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The first and third lines hold the same text but come out differently: only the first is
// highlighted, because the flag does not reach past it.
TEST_F(Lines, CompactLinesKeepLineOrderAndOnlyTheFirstIsTheQuery) {
    const auto out = compact_lines("f(x)\r\nerror: boom\nf(x)\n", true);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].runs, highlight("f(x)"));
    EXPECT_EQ(out[1].runs[0], (TextRun{"error: ", kErrorStyle}));
    EXPECT_EQ(out[2].runs, (std::vector<TextRun>{plain(""), plain("f(x)")}));
}

TEST_F(Lines, StylesFollowTheColourMode) {
    // Replaces the palette that SetUp has just installed. The ansi mode uses the terminal's named
    // colours instead of those of the palette.
    use_look(ColorMode::ansi);
    const TextStyle red_bold = TextStyle{}.with_fg(TermColor::named(TermColor::Kind::red)).adding(Modifier::bold);
    EXPECT_EQ(compact_lines("error: x", false)[0].runs[0].style, red_bold);
    EXPECT_EQ(compact_lines("status: cut", false)[0].runs[1].style,
              TextStyle{}.with_fg(TermColor::named(TermColor::Kind::yellow)).adding(Modifier::bold));
    // Index 1 is the number here, because step_lines() puts the indent run first even when it is
    // empty. The error line above has no such run, so its label is at index 0.
    EXPECT_EQ(step_lines("1. x", false).runs[1].style, TextStyle{}.with_fg(TermColor::named(TermColor::Kind::yellow)));
    // In this mode labels are set apart by the dim attribute and get no colour.
    EXPECT_EQ(step_lines("a: x", false).runs[1].style, TextStyle{}.adding(Modifier::dim));

    // Without colour, errors, warnings and step numbers are all plain bold, so only their words
    // tell them apart.
    use_look(ColorMode::none);
    const TextStyle bold = TextStyle{}.adding(Modifier::bold);
    EXPECT_EQ(compact_lines("error: x", false)[0].runs[0].style, bold);
    EXPECT_EQ(compact_lines("status: partial", false)[0].runs[1].style, bold);
    EXPECT_EQ(step_lines("1. x", false).runs[1].style, bold);

    // A palette without an accent leaves step numbers uncoloured.
    appearance::Appearance look = appearance::appearance();
    // The look is changed on a copy, and the code under test sees the change only after replace()
    // has installed it.
    look.color_mode = ColorMode::palette;
    // The colours are optional and indexed by role. Emptying one stands for a palette that does
    // not define it.
    look.palette.colors[static_cast<std::size_t>(appearance::Role::accent)].reset();
    appearance::replace(look);
    EXPECT_EQ(step_lines("1. x", false).runs[1].style, TextStyle{});
}

// Like CompactCase but without the query flag, which style_lines() does not take.
struct StyleCase {
    const char* name;
    const char* line;
    std::vector<TextRun> runs;
};

class StyleExamples : public Lines, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(StyleExamples, StylesTheLine) {
    const auto& c = GetParam();
    const auto out = style_lines(c.line);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].runs, c.runs);
}

std::vector<StyleCase> style_cases() {
    use_look(ColorMode::palette);
    // A call is highlighted when it is indented or followed by a colon and a space; "sin(x)" at
    // the start of a line stays plain. A label needs the space after its colon, so "ratio:2" is
    // plain text, but a line that ends in the colon is a heading and is styled whole. The indent
    // may be any Unicode space, such as U+3000, and a line of spaces only is just its indent run.
    // Unlike in step_lines(), a label may be indented here.
    return {
        {"call_label", "integrate(x^2, x): x^3/3",
         runs({one(plain("")), highlight("integrate(x^2, x)"), one({": ", kLabel}), one(plain("x^3/3"))})},
        {"heading", "Functions:", {plain(""), {"Functions:", kLabel}}},
        {"indented_call", "    sin(x)", runs({one(plain("    ")), highlight("sin(x)")})},
        {"unindented_call", "sin(x)", {plain(""), plain("sin(x)")}},
        {"spaces_only", "   ", {plain("   ")}},
        {"label", "cost: 30 credits", {plain(""), {"cost: ", kLabel}, plain("30 credits")}},
        {"label_with_quote", "  hint: try `x^2` here",
         runs({one(plain("  ")), one({"hint: ", kLabel}), one(plain("try ")), one(kTick), highlight("x^2"), one(kTick),
               one(plain(" here"))})},
        {"not_a_label", "a (b): c", {plain(""), plain("a (b): c")}},
        {"colon_without_space", "ratio:2", {plain(""), plain("ratio:2")}},
        {"unicode_indent", "\u3000x", {plain("\u3000"), plain("x")}},
    };
}

INSTANTIATE_TEST_SUITE_P(Lines, StyleExamples, ::testing::ValuesIn(style_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lines, EmptyLineIsTheIndentRunAlone) {
    // The text "" has no lines; a blank line inside a text is one empty run.
    EXPECT_TRUE(style_lines("").empty());
    const auto out = style_lines("a\n\nb");
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].runs, std::vector<TextRun>{plain("")});
}

// result_line() adds no indent run, so an empty text gives no runs at all.
TEST_F(Lines, ResultLineQuotesExpressions) {
    using V = std::vector<TextRun>;
    EXPECT_EQ(result_line("", false), V{});
    EXPECT_EQ(result_line("just words", false), V{plain("just words")});
    EXPECT_EQ(result_line("take `x+1` now", false),
              runs({one(plain("take ")), one(kTick), highlight("x+1"), one(kTick), one(plain(" now"))}));
    // A backtick without a partner is dropped, but it still splits the text into two runs.
    EXPECT_EQ(result_line("a `b", false), (V{plain("a "), plain("b")}));
    // An empty quote leaves nothing, not even its backticks.
    EXPECT_EQ(result_line("``", false), V{});
    EXPECT_EQ(result_line("`a` and `b`", false), runs({one(kTick), highlight("a"), one(kTick), one(plain(" and ")),
                                                       one(kTick), highlight("b"), one(kTick)}));
}

/// The runs' texts joined by "|".
std::string joined_texts(const std::vector<TextRun>& runs) {
    std::string out;
    // The first run is recognised by its address, so the loop must go over references; with copies
    // the comparison would never match and the text would start with a separator.
    for (const auto& r : runs) out += (&r == &runs.front() ? "" : "|") + r.text;
    return out;
}

// With the flag set, a quoted expression that parses is shown as typeset mathematics without its
// backticks; otherwise it is highlighted source between them.
TEST_F(Lines, MathFlagTypesetsQuotedExpressions) {
    const auto note = result_line("the derivative of `x^2` is `2x`", true);
    // x^2 becomes two runs, the name x and the raised 2, so the pieces can have different styles.
    EXPECT_EQ(joined_texts(note), "the derivative of |x|²| is |2|x");
    ASSERT_EQ(note.size(), 6u);
    EXPECT_EQ(note[0], plain("the derivative of "));
    EXPECT_TRUE(note[1].style.add.has(Modifier::italic));  // a name
    EXPECT_FALSE(note[1].style.add.has(Modifier::bold));
    // The exponent is drawn as a superscript character but keeps the colour of a number.
    EXPECT_EQ(note[2].style.fg, testing::kNumber);
    EXPECT_EQ(note[3], plain(" is "));

    // What does not parse keeps its backticks around the highlighted text.
    EXPECT_EQ(result_line("take `x+` now", true),
              runs({one(plain("take ")), one(kTick), highlight("x+"), one(kTick), one(plain(" now"))}));
    EXPECT_EQ(result_line("take `x+1` now", false),
              runs({one(plain("take ")), one(kTick), highlight("x+1"), one(kTick), one(plain(" now"))}));

    // result_line_linear() reads the complete text as one expression, so no backticks are needed.
    // The fraction stays on one line with a slash, and exp(x) is shown as a power of e.
    EXPECT_EQ(joined_texts(result_line_linear("sqrt(x)/2 + exp(x)", true)), "√|x|/|2| + |e|ˣ");
    EXPECT_EQ(result_line_linear("x+1", false), highlight("x+1"));
    // An expression that does not parse falls back to highlighting, just as if the flag were off.
    EXPECT_EQ(result_line_linear("x+", true), highlight("x+"));
    // No width limit: a long sum stays on one line.
    EXPECT_EQ(result_line_linear("x + y + z + w + v + u + t + s + r + q + p + o + n + m + l + k + j + h + g + f + e + "
                                 "d + c + b + a + x + y + z + w + v + u + t + s + r + q",
                                 true)
                  .front()
                  .text.find("    "),
              std::string::npos);
    // What follows "= " is an expression even without backticks. The matrix stays on one line in
    // brackets, so a step remains a single line.
    EXPECT_EQ(joined_texts(step_lines("  = [[1, 2], [3, 4]]", true).runs), "  |= |[[|1|, |2|], [|3|, |4|]]");
    // The first separator follows the empty indent run. The derivative is written on one line as
    // d/dx x².
    EXPECT_EQ(joined_texts(step_lines("1. `diff(x^2, x)`", true).runs), "|1. |d|/|d|x| |x|²");
}

// A step line can start with a number, an equals sign or a label, each followed by a space. What
// matches none of them is plain text after the indent.
TEST_F(Lines, StepLinesLeads) {
    using V = std::vector<TextRun>;
    EXPECT_EQ(step_lines("  1. x = 2", false).runs, (V{plain("  "), {"1. ", kStepNumber}, plain("x = 2")}));
    // A number or an equals sign may be indented, but a label may not, so this line stays plain.
    EXPECT_EQ(step_lines("  note: x", false).runs, (V{plain("  "), plain("note: x")}));
    EXPECT_EQ(step_lines("= x^2", false).runs, runs({one(plain("")), one({"= ", kLabel}), highlight("x^2")}));
    EXPECT_EQ(step_lines("   = x", false).runs, runs({one(plain("   ")), one({"= ", kLabel}), highlight("x")}));
    // Without the space after it the equals sign is no lead, and there is no expression to
    // highlight.
    EXPECT_EQ(step_lines("=", false).runs, (V{plain(""), plain("=")}));
    EXPECT_EQ(step_lines("steps: verified", false).runs, (V{plain(""), {"steps: ", kLabel}, plain("verified")}));
    // This label of 14 bytes is accepted, while the one of 15 bytes in the next check stays plain
    // text. That is a tighter limit than the 30 characters reads_as_label() allows below.
    EXPECT_EQ(step_lines("fourteen bytes: x", false).runs, (V{plain(""), {"fourteen bytes: ", kLabel}, plain("x")}));
    EXPECT_EQ(step_lines("fifteen bytes!!: x", false).runs, (V{plain(""), plain("fifteen bytes!!: x")}));
    // Only digits may stand before the dot and the space, so 12.5 is no step number, and the next
    // check shows that at least one digit is needed.
    EXPECT_EQ(step_lines("12.5. x", false).runs, (V{plain(""), plain("12.5. x")}));
    EXPECT_EQ(step_lines(". x", false).runs, (V{plain(""), plain(". x")}));
    const TextLine line = step_lines("1. x", false);
    EXPECT_EQ(line.style, TextStyle{});
    EXPECT_FALSE(line.alignment.has_value());
}

// A call is a name directly followed by parentheses that close at the end of the text.
TEST(LinePredicates, LooksLikeCall) {
    struct Case {
        const char* text;
        bool want;
    };
    // The arguments may be empty but not contain two spaces in a row, which keeps text set in
    // columns from passing as a call. Dots and underscores belong to a name, a hyphen does not,
    // and letters of other scripts count like Latin ones.
    for (const auto& [text, want] : std::vector<Case>{{"integrate(x, x)", true},
                                                      {"a.b_c(x)", true},
                                                      {"\u65e5\u672c(x)", true},
                                                      {"\u0917\u0924\u093f(x)", true},  // a vowel sign
                                                      {"\u24b6(x)", true},              // a circled letter
                                                      {"e\u0301(x)", false},            // a mark that is no letter
                                                      {"f()", true},
                                                      {"(x)", false},
                                                      {"f (x)", false},
                                                      {"f(x", false},
                                                      {"f(x,  y)", false},
                                                      {"f-g(x)", false},
                                                      {"f", false},
                                                      {"", false}}) {
        EXPECT_EQ(looks_like_call(text), want) << text;
    }
}

TEST(LinePredicates, ReadsAsLabel) {
    struct Case {
        // The text is owned, because some rows are built from temporary strings that a view would
        // outlive.
        std::string text;
        bool want;
    };
    // 30 letters are accepted and 31 are not. Spaces are allowed inside but not at the start,
    // colons and parentheses are refused, and so is a byte that is not valid UTF-8.
    for (const auto& [text, want] : std::vector<Case>{{"steps", true},
                                                      {"key id", true},
                                                      {"d\u00eda-2.x_y", true},
                                                      {"\u0917\u0924\u093f \u00bd", true},
                                                      {std::string(30, 'a'), true},
                                                      {std::string(31, 'a'), false},
                                                      {std::string(15, 'a') + std::string(15, 'x'), true},
                                                      {"", false},
                                                      {" x", false},
                                                      {"a:b", false},
                                                      {"a(b", false},
                                                      {"a\xff", false}}) {
        EXPECT_EQ(reads_as_label(text), want) << text;
    }
}

// The requested width of 3 is raised to 8, so the ten letters are cut to seven plus the mark for
// the cut.
TEST_F(Lines, FittedWordsCutEachPieceToAtLeastEightColumns) {
    const std::vector<std::string> words = fitted_words("a  abcdefghij", 3);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "a");
    // The text is split at every single space, so two in a row give an empty piece between them,
    // and a space at the end gives an empty last piece.
    EXPECT_EQ(words[1], "");
    // The mark is an ellipsis or a full stop; both fill one column, so either one is accepted.
    EXPECT_TRUE(words[2] == "abcdefg\u2026" || words[2] == "abcdefg.") << words[2];
    EXPECT_EQ(fitted_words("end ", 20), (std::vector<std::string>{"end", ""}));
}

}  // namespace
}  // namespace tessarin::ui::lines

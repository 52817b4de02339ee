/*
 * Checks the text-cell layout of mathematics: boxes are built from classed spans, combined, and
 * compared as pictures of their rows, classes and baseline. The combining functions take boxes by
 * rows, width and a baseline row index, so most cases pin where the baseline lands and which side
 * gets the spare columns. Table lookups and operator precedence are checked apart from layout. The
 * last tests turn span rows into styled runs, ending with a parsed fraction that goes through
 * layout and styling together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ui/appearance.hpp"
#include "src/ui/math/box.hpp"
#include "src/ui/math/styled.hpp"
#include "src/ui/math/tables.hpp"
#include "src/ui/script_chars.hpp"
#include "syntax/parser.hpp"
#include "tests/src/math_picture.hpp"

namespace tessarin::ui::math {
namespace {

using assist::TokenClass;
using testing::picture;

// Each string becomes one row holding a single Name span, and `baseline` is the index of a row,
// counted from 0 at the top.
MathBox names_box(std::vector<std::string> rows, std::size_t baseline) {
    std::vector<StyledLine> lines;
    for (auto& r : rows) lines.push_back({make_span(std::move(r), TokenClass::Name)});
    return rows_box(std::move(lines), baseline);
}

// Filled by `push_back` because a braced list would copy its elements: those of an initializer
// list are const and can't be moved from.
std::vector<MathBox> boxes(MathBox a, MathBox b) {
    std::vector<MathBox> out;
    out.push_back(std::move(a));
    out.push_back(std::move(b));
    return out;
}

TEST(MathBox, SpansStoreTheirClassAsAByte) {
    // 255 is the byte for "no class", which `span_class()` turns back into an empty optional, so
    // no real class may take that value.
    EXPECT_EQ(make_span("a", std::nullopt).token_class, 255);
    EXPECT_EQ(make_span("a", TokenClass::Parameter).token_class, 9);
    EXPECT_EQ(make_span("a", TokenClass::Parameter).span_class(), TokenClass::Parameter);
    EXPECT_EQ(make_span("a", std::nullopt).span_class(), std::nullopt);
    const MathBox empty = text_box("", TokenClass::Name);
    EXPECT_EQ(empty.width, 0u);
    // Empty text still makes one row, so the box has a row for its baseline to name.
    ASSERT_EQ(empty.lines.size(), 1u);
    EXPECT_EQ(row_width(empty.lines.front()), 0u);
}

TEST(MathBox, SideBySideOnTheBaseline) {
    const auto none = picture(hcat({}));
    EXPECT_EQ(none.rows, "");
    EXPECT_EQ(none.baseline, 0u);
    EXPECT_EQ(hcat({}).lines.size(), 1u);

    // The baselines are 0 and 1, so the one-row box drops to row 1 and the rows above and below it
    // are filled with two spaces, the width of "ab".
    const auto p = picture(hcat(boxes(text_box("ab", TokenClass::Number), names_box({"x", "yyy", "z"}, 1))));
    EXPECT_EQ(p.rows, "  x  \nabyyy\n  z  ");
    // One letter for each column: `n` is Name, `N` is Number, `p` is Punctuation and `.` is a
    // column with no class.
    EXPECT_EQ(p.classes, "..n..\nNNnnn\n..n..");
    EXPECT_EQ(p.baseline, 1u);

    // A box of width 0 leaves no filler in the rows it does not reach.
    const MathBox empty_first = hcat(boxes(text_box("", std::nullopt), names_box({"x", "y", "z"}, 1)));
    // The count is of spans, not columns: an empty filler span would be invisible in the picture
    // but would make this 2.
    EXPECT_EQ(empty_first.lines[0].size(), 1u);
    EXPECT_EQ(empty_first.lines[2].size(), 1u);
    EXPECT_EQ(picture(empty_first).rows, "x\ny\nz");

    // Wide characters count two columns in the fill.
    EXPECT_EQ(picture(hcat(boxes(text_box("数", std::nullopt), names_box({"a", "b"}, 1)))).rows, "  a\n数b");
}

TEST(MathBox, JoinedWithASeparator) {
    std::vector<MathBox> three;
    for (const char* s : {"a", "b", "c"}) three.push_back(text_box(s, TokenClass::Name));
    const auto p = picture(join_boxes(std::move(three), ", "));
    // The separator goes only between boxes, so a single box comes back bare and no boxes give an
    // empty row.
    EXPECT_EQ(p.rows, "a, b, c");
    EXPECT_EQ(p.classes, "nppnppn");
    std::vector<MathBox> one;
    one.push_back(text_box("a", TokenClass::Name));
    EXPECT_EQ(picture(join_boxes(std::move(one), "; ")).rows, "a");
    EXPECT_EQ(picture(join_boxes({}, "; ")).rows, "");
}

TEST(MathBox, PaddedCentredAndNeverCut) {
    // The spans of a row stacked under one `width` columns wide.
    auto padded = [](std::string row, std::size_t width) {
        // The row under test is the main box, with the `w` row over it setting the width, so
        // `lines.back()` is the padded row. The bar after each span shows where the fill is split.
        const MathBox stacked = vstack_centered(text_box(std::move(row), TokenClass::Name),
                                                text_box(std::string(width, 'w'), TokenClass::Name), std::nullopt);
        std::string out;
        for (const auto& span : stacked.lines.back()) out += span.text + "|";
        return out;
    };
    // Three spare columns split as 1 left and 2 right: half rounded down goes left, the rest
    // right. With one spare column the left share is 0 and no span is made for it, as in the last
    // case.
    EXPECT_EQ(padded("abc", 6), " |abc|  |");
    EXPECT_EQ(padded("ab", 4), " |ab| |");
    EXPECT_EQ(padded("abcde", 4), "abcde|");
    EXPECT_EQ(padded("abc", 3), "abc|");
    EXPECT_EQ(padded("a", 2), "a| |");
}

TEST(MathBox, StackedAndCentred) {
    // The second argument goes over the main box and the third under it. The baseline is the main
    // box's own, moved down by the rows above: 2 + 0 here.
    const auto p = picture(vstack_centered(text_box("∑", TokenClass::Keyword), names_box({"n", "m"}, 0),
                                           text_box("k = 1", TokenClass::Name)));
    EXPECT_EQ(p.rows, "  n  \n  m  \n  ∑  \nk = 1");
    EXPECT_EQ(p.baseline, 2u);
    const auto tall = picture(vstack_centered(names_box({"ab", "cd", "ef"}, 2), std::nullopt, std::nullopt));
    // With nothing above, the baseline of the main box stays as it was.
    EXPECT_EQ(tall.baseline, 2u);
    EXPECT_EQ(picture(vstack_centered(text_box("∑", std::nullopt), std::nullopt, text_box("k", std::nullopt))).rows,
              "∑\nk");
}

TEST(MathBox, FractionBarTwoColumnsWiderThanTheWiderPart) {
    // The wider part has 2 columns, so the bar has 4. The "1" then has 3 spare columns, 1 on the
    // left and 2 on the right.
    const auto p = picture(fraction(text_box("1", TokenClass::Number), text_box("10", TokenClass::Number)));
    EXPECT_EQ(p.rows, " 1  \n────\n 10 ");
    EXPECT_EQ(p.classes, ".N..\npppp\n.NN.");
    EXPECT_EQ(p.baseline, 1u);
    const auto tall = picture(fraction(names_box({"a", "b"}, 0), text_box("c", std::nullopt)));
    EXPECT_EQ(tall.rows, " a \n b \n───\n c ");
    // The baseline is the bar's row, which equals the height of the numerator.
    EXPECT_EQ(tall.baseline, 2u);
    // A default box has no rows at all, unlike the box of an empty text, so only the bar is left,
    // at its least width of 2.
    EXPECT_EQ(picture(fraction({}, {})).rows, "──");
}

TEST(MathBox, EnclosedByDelimiters) {
    const struct {
        std::vector<std::string> rows;
        std::size_t baseline;
        const Delimiters& delimiters;
        std::string_view picture;
    } cases[] = {
        {{"x"}, 0, PARENTHESES, "(x)"},
        {{"a", "b"}, 1, PARENTHESES, "⎛a⎞\n⎝b⎠"},
        {{"a", "b", "c"}, 1, PARENTHESES, "⎛a⎞\n⎜b⎟\n⎝c⎠"},
        {{"a", "b", "c", "d"}, 3, PARENTHESES, "⎛a⎞\n⎜b⎟\n⎜c⎟\n⎝d⎠"},
        {{"x"}, 0, BRACKETS, "[x]"},
        {{"a", "b", "c"}, 0, BRACKETS, "⎡a⎤\n⎢b⎥\n⎣c⎦"},
    };
    // One row takes the plain delimiter, two rows take just the top and bottom pieces, and from
    // three rows on the middle piece repeats. The baseline passes through unchanged, wherever it
    // is.
    for (const auto& c : cases) {
        const auto p = picture(enclose(names_box(c.rows, c.baseline), c.delimiters));
        EXPECT_EQ(p.rows, c.picture);
        EXPECT_EQ(p.baseline, c.baseline) << c.picture;
        EXPECT_EQ(p.classes.front(), 'p');
        EXPECT_EQ(p.classes.back(), 'p');
    }
}

TEST(MathTables, SuperscriptsGreekLettersAndFunctions) {
    EXPECT_EQ(superscript_number(2), "²");
    EXPECT_EQ(superscript_number(1234567890), "¹²³⁴⁵⁶⁷⁸⁹⁰");
    EXPECT_EQ(superscript_char(U'x'), U'ˣ');
    // The key is the minus sign U+2212, not the ASCII hyphen.
    EXPECT_EQ(superscript_char(U'−'), U'⁻');
    EXPECT_EQ(superscript_char(U'a'), std::nullopt);
    EXPECT_EQ(superscript_char(U'²'), std::nullopt);
    EXPECT_EQ(subscript_char(U'a'), U'ₐ');
    EXPECT_EQ(subscript_char(U'b'), std::nullopt);

    EXPECT_EQ(greek_symbol("alpha"), "α");
    // Escapes fix the exact code point, since Unicode has a second form of both epsilon and phi
    // that looks much alike.
    EXPECT_EQ(greek_symbol("epsilon"), "\u03B5");
    EXPECT_EQ(greek_symbol("phi"), "\u03C6");
    EXPECT_EQ(greek_symbol("Omega"), "Ω");
    // Lookup is by the whole name and case matters: "alpha" and "Omega" are found, "Alpha" and
    // "alpha_1" are not.
    for (const char* none : {"Alpha", "omicron", "Omicron", "Upsilon", "Beta", "alpha_1", ""}) {
        EXPECT_EQ(greek_symbol(none), std::nullopt) << none;
    }
    EXPECT_TRUE(bare_function("coth"));
    EXPECT_FALSE(bare_function("exp"));
    EXPECT_FALSE(bare_function("Sin"));

    EXPECT_EQ(word_class("sin"), TokenClass::Function);
    EXPECT_EQ(word_class("pi"), TokenClass::Constant);
    EXPECT_EQ(word_class("x"), std::nullopt);
    EXPECT_EQ(word_class(""), std::nullopt);
}

// A higher level binds tighter, from 5 for atoms and plain calls down to 0 for relations, ranges
// and logic. A bare `sum` call ranks with addition, while the same name in backquotes is a plain
// call at 5.
TEST(MathTables, Precedence) {
    const struct {
        std::string_view query;
        int level;
    } cases[] = {
        {"1", 5},
        {"(a + b)", 5},
        {"f(x)", 5},
        {"`sum`(f, k)", 5},
        {"[1]", 5},
        {"sum(f, k)", 1},
        {"integrate(f, x)", 1},
        {"limit(f, x = 0)", 1},
        {"n!", 4},
        {"x^2", 4},
        {"√x", 4},
        {"-x", 3},
        {"not x", 3},
        {"2x", 2},
        {"a*b", 2},
        {"a + b", 1},
        {"a..b", 0},
        {"a = b", 0},
        {"a and b", 0},
        {"x -> 1", 0},
        {"x => x", 0},
        {"f(x) := 1", 0},
    };
    for (const auto& c : cases) {
        auto parsed = syntax::parse_query(c.query);
        // Must stop the test on a failed parse, because the next line reads the first node of the
        // result.
        ASSERT_TRUE(parsed) << c.query;
        EXPECT_EQ(precedence(parsed->front()), c.level) << c.query;
    }
}

// Builds the expected run: the class style first, then italic for names only, then bold. Without a
// class or bold the style stays the default.
TextRun run_of(std::string text, std::optional<TokenClass> cls, bool bold = false) {
    TextStyle style;
    if (cls) style = appearance::class_style(*cls);
    if (cls == TokenClass::Name) style = style.adding(Modifier::italic);
    if (bold) style = style.adding(Modifier::bold);
    return {std::move(text), style};
}

TEST(MathStyledSpans, RunsMergedByClassNamesItalicTrailingSpaceTrimmed) {
    const StyledLine names{make_span("x", TokenClass::Name), make_span(" + ", TokenClass::Operator),
                           make_span("y", TokenClass::Name)};
    EXPECT_EQ(styled_spans(names, false),
              (std::vector<TextRun>{run_of("x", TokenClass::Name), run_of(" + ", TokenClass::Operator),
                                    run_of("y", TokenClass::Name)}));
    const StyledLine numbers{make_span("ab", TokenClass::Number), make_span("c", TokenClass::Number)};
    // Neighbours of one class join into a single run, so "ab" and "c" give one run of "abc".
    EXPECT_EQ(styled_spans(numbers, false), (std::vector<TextRun>{run_of("abc", TokenClass::Number)}));
    const StyledLine trailing{make_span("1  ", TokenClass::Number)};
    EXPECT_EQ(styled_spans(trailing, false), (std::vector<TextRun>{run_of("1", TokenClass::Number)}));
    // The fill after the last span goes, and so does an empty span anywhere.
    const StyledLine filled{make_span("", TokenClass::Operator), make_span("a", TokenClass::Name),
                            make_span("   ", std::nullopt)};
    EXPECT_EQ(styled_spans(filled, false), (std::vector<TextRun>{run_of("a", TokenClass::Name)}));
    const StyledLine plain{make_span("(", std::nullopt), make_span(" ", std::nullopt)};
    // Both spans lack a class, so they would merge to "( ", and the trailing space is trimmed even
    // though it shares a run with text.
    EXPECT_EQ(styled_spans(plain, true), (std::vector<TextRun>{run_of("(", std::nullopt, true)}));
    // The style of a merged stretch is that of its first span; breaks play no part.
    StyledLine broken{make_span("a", TokenClass::Operator), make_span("b", TokenClass::Operator)};
    broken[1].break_before = true;
    EXPECT_EQ(styled_spans(broken, false), (std::vector<TextRun>{run_of("ab", TokenClass::Operator)}));
    EXPECT_TRUE(styled_spans({}, false).empty());
}

TEST(MathStyledSpans, BoxRowsBecomeLines) {
    auto parsed = syntax::parse_query("(x+1)/2");
    ASSERT_TRUE(parsed);
    // The numerator "x + 1" has 5 columns and its parentheses are gone, as the bar already groups
    // it. The bar is 7 wide, so "2" gets 3 columns on each side, and the right-hand ones are
    // trimmed from the runs.
    const MathBox box = layout_node(MathContext{true}, parsed->front(), true);
    const auto lines = box_to_lines(box.lines, true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].runs,
              (std::vector<TextRun>{run_of(" ", std::nullopt, true), run_of("x", TokenClass::Name, true),
                                    run_of(" + ", TokenClass::Operator, true), run_of("1", TokenClass::Number, true)}));
    EXPECT_EQ(lines[1].runs, (std::vector<TextRun>{run_of("───────", TokenClass::Punctuation, true)}));
    EXPECT_EQ(lines[2].runs,
              (std::vector<TextRun>{run_of("   ", std::nullopt, true), run_of("2", TokenClass::Number, true)}));
    // Bold is carried by the runs, spaces included, so the line's own style and alignment stay
    // unset.
    for (const auto& line : lines) {
        EXPECT_EQ(line.style, TextStyle{});
        EXPECT_EQ(line.alignment, std::nullopt);
    }
    EXPECT_EQ(box_to_lines(box.lines, false)[1].runs,
              (std::vector<TextRun>{run_of("───────", TokenClass::Punctuation)}));
}

}  // namespace
}  // namespace tessarin::ui::math

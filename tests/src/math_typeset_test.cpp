// Typesetting a result's text: the limits that choose between the stacked and
// the linear picture, and the folding of one too-wide row.

#include "src/ui/math/typeset.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/src/math_picture.hpp"

namespace tessarin::ui::math {
namespace {

/// The rows of a typeset text joined by "\n", or "none".
std::string typeset_rows(const std::string& text, std::size_t width, bool stacked) {
    const auto rows = typeset(text, width, stacked);
    if (!rows) return "none";
    std::string out;
    for (const auto& row : *rows) {
        if (&row != &rows->front()) out += '\n';
        for (const auto& span : row) out += span.text;
    }
    return out;
}

/// A column matrix of `n` rows, 3 columns wide stacked.
std::string column_of(int n) {
    std::string out = "[";
    for (int k = 1; k <= n; ++k) out += (k > 1 ? ", [" : "[") + std::to_string(k % 10) + "]";
    return out + "]";
}

struct TypesetCase {
    std::string text;
    std::size_t width;
    bool stacked;
    std::string rows;
};

TEST(MathTypeset, TextsThatAreNotTypeset) {
    const std::string longest = "x" + std::string(kMaxTypesetBytes - 1, ' ');
    const TypesetCase cases[] = {
        {"", kNoWidthLimit, true, "none"},
        {"   ", kNoWidthLimit, true, "none"},
        {"\t\u00a0\n", kNoWidthLimit, false, "none"},
        {"x +", kNoWidthLimit, true, "none"},
        {"f(x", kNoWidthLimit, false, "none"},
        {";", kNoWidthLimit, false, "none"},
        // The limit counts the text as given, trailing blanks included.
        {longest, kNoWidthLimit, false, "x"},
        {longest + " ", kNoWidthLimit, false, "none"},
        {std::string(kMaxTypesetBytes, 'a'), kNoWidthLimit, false, std::string(kMaxTypesetBytes, 'a')},
        {std::string(kMaxTypesetBytes + 1, 'a'), kNoWidthLimit, false, "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typeset_rows(c.text, c.width, c.stacked), c.rows) << '"' << c.text.substr(0, 20) << '"';
    }
}

TEST(MathTypeset, StackedOnlyWithinTheLimits) {
    const TypesetCase cases[] = {
        {"(a + 1)/2", kNoWidthLimit, true, " a + 1 \n───────\n   2   "},
        {"(a + 1)/2", kNoWidthLimit, false, "(a + 1)/2"},
        // Seven rows exactly as wide as the width stay stacked.
        {column_of(7), 3, true, "⎡1⎤\n⎢2⎥\n⎢3⎥\n⎢4⎥\n⎢5⎥\n⎢6⎥\n⎣7⎦"},
        // One column more than the width, or an eighth row, gives the linear form.
        {column_of(7), 2, true, "[[1], [2], [3], [4], [5], [6], [7]]"},
        {column_of(8), 3, true, "[[1], [2], [3], [4], [5], [6], [7], [8]]"},
        // Each quotient of a chain stacks the picture so far: four make seven
        // rows, a fifth one too many.
        {"a/a/a/a/a", kNoWidthLimit, true,
         "   a/a   \n  ─────  \n    a    \n ─────── \n    a    \n─────────\n    a    "},
        {"a/a/a/a/a/a", kNoWidthLimit, true, "a/a/a/a/a/a"},
        // Several statements are always joined linearly.
        {"(a + 1)/2; b", kNoWidthLimit, true, "(a + 1)/2; b"},
        {"a;b;;c", kNoWidthLimit, false, "a; b; c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typeset_rows(c.text, c.width, c.stacked), c.rows) << c.text << " in " << c.width;
    }
}

TEST(MathTypeset, AStackedLayoutGivesUpOnceTallerThanItKeeps) {
    std::string chain = "a";
    for (int k = 0; k < 2000; ++k) chain += "/a";
    const auto parsed = syntax::parse_query(chain);
    ASSERT_TRUE(parsed && parsed->size() == 1);
    const MathContext ctx{.stacked = true, .max_rows = kMaxStackedRows};
    const MathBox box = layout_node(ctx, parsed->front(), true);
    EXPECT_TRUE(ctx.too_tall);
    // Nothing of the picture is built past the limit.
    EXPECT_EQ(box.lines.size(), 1u);
    EXPECT_EQ(box.width, 0u);
    EXPECT_EQ(typeset_rows(chain, kNoWidthLimit, true), chain);
}

TEST(MathTypeset, StatementsJoinWithPunctuation) {
    const auto rows = typeset("a; b", kNoWidthLimit, false);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 1u);
    const MathBox box = rows_box(*rows, 0);
    const auto p = testing::picture(box);
    EXPECT_EQ(p.rows, "a; b");
    EXPECT_EQ(p.classes, "nppn");
    EXPECT_EQ(p.breaks, "");
}

TEST(MathTypeset, FoldsOneWideRowAtTopLevelSigns) {
    const TypesetCase cases[] = {
        {"a + b + c", 9, false, "a + b + c"},
        {"a + b + c", 8, false, "a + b\n    + c"},
        {"a - b - c", 5, false, "a − b\n    − c"},
        {"a + b + c", 1, false, "a\n    + b\n    + c"},
        {"a < b <= c", 6, false, "a < b\n    ≤ c"},
        {"a*b*c", 3, false, "a·b\n    ·c"},
        // A group wider than the width stands alone and is never split.
        {"abcdefghij + b", 5, false, "abcdefghij\n    + b"},
        // A stacked picture that does not fit is set linearly, then folded.
        {"(a + 1)/2 + c", 10, true, "(a + 1)/2\n    + c"},
        // Signs inside brackets, or of several statements, are no break points.
        {"f(a + b + c)", 4, false, "f(a + b + c)"},
        {"a + b; c + d", 3, false, "a + b; c + d"},
        {"abcdefghij", 3, false, "abcdefghij"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(typeset_rows(c.text, c.width, c.stacked), c.rows) << c.text << " in " << c.width;
    }
}

TEST(MathTypeset, FoldKeepsTheFirstLineAndIndentsTheRest) {
    const auto rows = typeset("a + b + c", 4, false);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 3u);
    // The first line's spans are the row's own, break flag included.
    EXPECT_EQ((*rows)[0].front(), make_span("a", assist::TokenClass::Name));
    const StyledLine& second = (*rows)[1];
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(second[0], make_span("    ", std::nullopt));
    EXPECT_EQ(second[1].text, "+ ");
    EXPECT_EQ(second[1].span_class(), assist::TokenClass::Operator);
}

TEST(MathTypeset, DeepNestingWithinTheLimit) {
    // As deep as the parser goes; the layout runs on a stack of its own for
    // such a text.
    const int depth = 499;
    const std::string deep = std::string(depth, '(') + "x" + std::string(depth, ')');
    EXPECT_EQ(typeset_rows(deep, kNoWidthLimit, true), "x");
    // Nested quotients far too tall to stack are set linearly.
    std::string quotients;
    std::string linear;
    for (int k = 0; k < depth; ++k) quotients += "1/(";
    quotients += "x" + std::string(depth, ')');
    for (int k = 0; k < depth - 1; ++k) linear += "1/(";
    linear += "1/x" + std::string(depth - 1, ')');
    EXPECT_EQ(typeset_rows(quotients, kNoWidthLimit, true), linear);
}

}  // namespace
}  // namespace tessarin::ui::math

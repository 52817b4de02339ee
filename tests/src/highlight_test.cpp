/*
 * Pins how query text is split into styled runs, by comparing results with exact lists of runs and
 * byte ranges. The fixture selects the palette look before each test, and its helper asks the
 * appearance code for the expected styles, so most checks are about which token class covers which
 * text. Two checks spell a style out instead, which ties a class to concrete attributes. Ranges
 * from token_styles are half-open byte offsets, while highlight returns pieces of text and keeps
 * plain text in unstyled runs.
 */
#include "src/ui/highlight.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/ui/appearance.hpp"
#include "tests/src/styled_look.hpp"

namespace tessarin::ui::highlight {
namespace {

using appearance::ColorMode;
using assist::HighlightSpan;
using assist::TokenClass;

class Highlight : public ::testing::Test {
protected:
    void SetUp() override { testing::use_look(ColorMode::palette); }
    static TextStyle of(TokenClass c) { return appearance::class_style(c); }
};

TEST_F(Highlight, RunsOfAQuery) {
    const auto runs = highlight("sin(x) + 12");
    const std::vector<TextRun> want{
        {"sin", of(TokenClass::Function)},
        {"(", of(TokenClass::Punctuation)},
        {"x", {}},
        {")", of(TokenClass::Punctuation)},
        {" ", {}},
        {"+", of(TokenClass::Operator)},
        {" ", {}},
        {"12", of(TokenClass::Number)},
    };
    EXPECT_EQ(runs, want);
    EXPECT_EQ(runs[0].style, TextStyle{}.with_fg(testing::kFunction).adding(Modifier::bold));
}

TEST_F(Highlight, AdjacentTokensOfOneClassStayApart) {
    const auto runs = highlight("((x))");
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0], (TextRun{"(", of(TokenClass::Punctuation)}));
    EXPECT_EQ(runs[1], (TextRun{"(", of(TokenClass::Punctuation)}));
}

TEST_F(Highlight, EmptyBlankAndMultiLineTexts) {
    EXPECT_TRUE(token_styles("").empty());
    EXPECT_TRUE(highlight("").empty());
    EXPECT_EQ(highlight("   "), (std::vector<TextRun>{{"   ", {}}}));
    EXPECT_EQ(highlight("a\nb"), (std::vector<TextRun>{{"a", {}}}));
    // A string token that runs over the line feed is cut at it.
    const auto cut = highlight("\"a\nb\" + 1");
    // The token opens before the line feed, so its first part still shows as a string; ` + 1`
    // comes after the feed and gives no run.
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0], (TextRun{"\"a", of(TokenClass::String)}));
    EXPECT_TRUE(highlight("\n1").empty());
}

TEST_F(Highlight, LongTextsStayUncoloured) {
    // One digit and cap - 1 spaces make exactly the cap. Spaces get no range, so the digit gives
    // the only one.
    std::string at_cap(kMaxHighlightBytes - 1, ' ');
    at_cap.insert(0, "1");
    ASSERT_EQ(at_cap.size(), kMaxHighlightBytes);
    EXPECT_EQ(token_styles(at_cap).size(), 1u);

    const std::string over = at_cap + " ";
    EXPECT_TRUE(token_styles(over).empty());
    EXPECT_EQ(highlight(over), (std::vector<TextRun>{{over, {}}}));
}

TEST_F(Highlight, RangesThatOverlapOrSplitACharacterAreDropped) {
    const std::string text = "ab \xC3\xA9z";  // "ab éz": é is bytes 3..5
    const std::vector<HighlightSpan> classes{
        {0, 2, TokenClass::Number},   // kept
        {1, 2, TokenClass::Error},    // starts inside the kept one
        {2, 2, TokenClass::Error},    // empty
        {4, 6, TokenClass::String},   // starts inside é
        {3, 4, TokenClass::String},   // ends inside é
        {3, 5, TokenClass::Keyword},  // kept
        {5, 9, TokenClass::Keyword},  // past the end
        {5, 6, TokenClass::Call},     // kept: ends at the end
    };
    // The text has 6 bytes. A dropped span blocks nothing after it: 3..4 is refused, yet 3..5 from
    // the same start is kept. 5..9 is dropped whole, not clipped to 6.
    const auto ranges = token_styles(text, classes);
    const std::vector<StyleRange> want{
        {0, 2, of(TokenClass::Number)}, {3, 5, of(TokenClass::Keyword)}, {5, 6, of(TokenClass::Call)}};
    EXPECT_EQ(ranges, want);
}

TEST_F(Highlight, StylesFollowTheColourMode) {
    // Replaces the palette look from SetUp; without colours only the modifier is left to tell the
    // class.
    testing::use_look(ColorMode::none);
    const auto runs = highlight("pi");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].style, TextStyle{}.adding(Modifier::italic));
}

}  // namespace
}  // namespace tessarin::ui::highlight

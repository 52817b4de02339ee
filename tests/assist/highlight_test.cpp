/*
 * Checks which class the highlighter gives to each stretch of a query, by byte span. Most of the
 * work is one parameterized table that looks up a single word through a helper; the later tests
 * compare whole span lists for blank text, line ends, input that can't be lexed and deep nesting.
 * The class of a name depends on its surroundings, so the rows often come in pairs that differ by
 * a space or a bracket.
 */
#include "assist/highlight.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tessarin::assist {
namespace {

using TC = TokenClass;

/// The class of the first span that covers exactly `word` (first occurrence
/// at or after `from`), or none.
std::optional<TC> class_of(std::string_view text, std::string_view word, std::size_t from = 0) {
    // The first occurrence is used, so a row has to place the word under test ahead of other
    // matches.
    const auto at = text.find(word, from);
    if (at == std::string_view::npos) return std::nullopt;
    for (const auto& s : highlight_classes(text)) {
        // Both ends must match. A span that is longer or shorter than the word yields no class and
        // so fails the comparison.
        if (s.start == at && s.end == at + word.size()) return s.token_class;
    }
    return std::nullopt;
}

struct ClassCase {
    const char* text;
    const char* word;
    TC expected;
};

// GoogleTest finds this overload through the namespace of ClassCase, so it has to stay beside the
// type. Without it, failures would print the raw bytes of the struct.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.text << " / " << c.word; }

class HighlightClassCase : public ::testing::TestWithParam<ClassCase> {};

TEST_P(HighlightClassCase, ClassifiesTheWord) {
    const auto& c = GetParam();
    EXPECT_EQ(class_of(c.text, c.word), c.expected) << c.text << " / " << c.word;
}

// A call needs its bracket directly after the name, so `myfun (x)` is a plain name. `e(t)` is the
// user's function because `t` is a variable, while `e(2)`, `e (t)` and the unclosed `e(t` leave
// `e` a constant. A keyword name counts as a parameter only directly among call arguments, not
// inside a list. The root sign and its `2` are separate literals because a hex escape would
// otherwise swallow the digit.
INSTANTIATE_TEST_SUITE_P(
    Words, HighlightClassCase,
    ::testing::Values(ClassCase{"myfun(x)", "myfun", TC::Call}, ClassCase{"myfun (x)", "myfun", TC::Name},
                      ClassCase{"sin(x)", "sin", TC::Function}, ClassCase{"beta", "beta", TC::Name},
                      ClassCase{"beta(2, 3)", "beta", TC::Function}, ClassCase{"x + y", "x", TC::Name},
                      ClassCase{"if", "if", TC::Keyword}, ClassCase{"If", "If", TC::Name},
                      ClassCase{"a \xE2\x88\xA7 b", "\xE2\x88\xA7", TC::Keyword},  // ∧ reads as "and"
                      ClassCase{"solve(x^2 = 1, x, domain = real)", "domain", TC::Parameter},
                      ClassCase{"domain = 1", "domain", TC::Name},
                      ClassCase{"solve([domain = 1], x)", "domain", TC::Name},
                      ClassCase{"f(x, method = \"a\")", "method", TC::Parameter},
                      ClassCase{"sin(x, foo = 1)", "foo", TC::Name}, ClassCase{"pi", "pi", TC::Constant},
                      ClassCase{"\xCF\x80", "\xCF\x80", TC::Constant}, ClassCase{"e(t) + 1", "e", TC::Call},
                      ClassCase{"e", "e", TC::Constant}, ClassCase{"e (t)", "e", TC::Constant},
                      ClassCase{"e(t", "e", TC::Constant}, ClassCase{"e(2)", "e", TC::Constant},
                      ClassCase{"`my f`(x)", "`my f`", TC::Call}, ClassCase{"`my f`", "`my f`", TC::Name},
                      ClassCase{"12 + 3.5", "12", TC::Number}, ClassCase{"12 + 3.5", "3.5", TC::Number},
                      ClassCase{"12 + 3.5", "+", TC::Operator}, ClassCase{"\"hi\"", "\"hi\"", TC::String},
                      ClassCase{"f(x, y)", ",", TC::Punctuation}, ClassCase{"[1; 2]", ";", TC::Punctuation},
                      ClassCase{"x := 2", ":=", TC::Operator},
                      ClassCase{"\xE2\x88\x9A"
                                "2",
                                "\xE2\x88\x9A", TC::Operator}));

TEST(HighlightClasses, EmptyAndBlankTextsHaveNoSpans) {
    EXPECT_TRUE(highlight_classes("").empty());
    EXPECT_TRUE(highlight_classes("   ").empty());
}

TEST(HighlightClasses, LineEndsGetNoSpanAndOrderIsByStart) {
    const auto spans = highlight_classes("x\ny");
    ASSERT_EQ(spans.size(), 2u);
    // The line end at byte 1 belongs to neither span, so the second name starts at 2.
    EXPECT_EQ(spans[0], (HighlightSpan{0, 1, TC::Name}));
    EXPECT_EQ(spans[1], (HighlightSpan{2, 3, TC::Name}));
}

TEST(HighlightClasses, UnlexableStretchesAreErrorsInTextOrder) {
    // An unterminated string runs to the end; the tokens before it stay classified.
    const auto spans = highlight_classes("x + \"abc");
    // Checking the size first keeps the indexing below within bounds.
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].token_class, TC::Name);
    EXPECT_EQ(spans[1].token_class, TC::Operator);
    EXPECT_EQ(spans[2], (HighlightSpan{4, 8, TC::Error}));

    // An unknown character costs one error span, after which lexing resumes: the number at byte 4
    // is still classified.
    const auto after = highlight_classes("1 ? 2");
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].token_class, TC::Error);
    EXPECT_EQ(after[2], (HighlightSpan{4, 5, TC::Number}));
}

TEST(HighlightClasses, DeepInputThatCallsAConstantDoesNotExhaustTheStack) {
    // The parse that decides whether e is the user's function nests once per bracket.
    std::string text = "e(t) + ";
    for (int i = 0; i < 300; ++i) text += '(';
    text += 't';
    for (int i = 0; i < 300; ++i) text += ')';
    // Expecting Call shows that the nested text was really parsed, since a failed parse would
    // leave `e` a constant, as it does for `e(t`.
    EXPECT_EQ(class_of(text, "e"), TC::Call);
}

}  // namespace
}  // namespace tessarin::assist

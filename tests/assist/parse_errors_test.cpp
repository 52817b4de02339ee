/*
 * Checks how a raw parser error becomes a Diagnostic with a more specific id, arguments, a hint, a
 * span and sometimes a fix. The describe() helper follows the usual path: parse the text, classify
 * its tokens, then pass the text, the error and the tokens on together. Two tests skip that path
 * and hand over an error with an empty token list, to reach the nesting limit and spans that don't
 * fit the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "assist/editor.hpp"
#include "assist/parse_errors.hpp"
#include "syntax/parser.hpp"

namespace tessarin::assist {
namespace {

// EXPECT_FALSE records a failure but carries on, and the ASSERT macros can't be used in a function
// that returns a value. The early return therefore keeps error() from being read when the text did
// parse.
Diagnostic describe(std::string_view text) {
    auto parsed = syntax::parse_query(text);
    EXPECT_FALSE(parsed.has_value()) << text;
    if (parsed) return {};
    const auto tokens = classify_tokens(text);
    return describe_parse_diagnostic(text, parsed.error(), tokens.tokens);
}

TEST(DescribeParseDiagnostic, KeyByRule) {
    // Several rules can match one text, so these rows also fix their order. A call anywhere around
    // the spot adds ".call": "[1 2]" has none, but in "g(h, [1 2])" the list sits inside the call
    // to g.
    const struct {
        std::string_view text;
        std::string_view id;
    } cases[] = {
        {"x**2", "invalid_power"},
        {"sin(x**2", "invalid_power"},  // the star rule comes before the bracket rule
        {"f(1, 2", "unclosed_bracket"},
        {"(]", "unclosed_bracket"},
        {"sin(1 2)", "adjacent_numbers.call"},
        {"1 2", "adjacent_numbers"},
        {"\"abc", "unterminated_literal"},
        {"`abc", "unterminated_literal"},
        {"(1 + 2) => x", "invalid_binder"},
        {"[1 2]", "adjacent_numbers"},
        {"g(h, [1 2])", "adjacent_numbers.call"},
        {"1e309", "number_out_of_range.syntax"},
        {"1.5@4000001", "number_out_of_range.syntax"},
        {".5", "syntax_error"},
        {"x \xe2\x82\xac y", "syntax_error"},
        {"1 +", "syntax_error"},
    };
    for (const auto& c : cases) {
        Diagnostic d = describe(c.text);
        EXPECT_EQ(d.id, c.id) << c.text << " (parser: " << d.args["detail.code"] << ")";
        EXPECT_EQ(d.severity, Severity::error);
        // Holds for each row, including errors at the end of the input, where the span may touch
        // text.size() but not pass it.
        EXPECT_LE(d.span.start, d.span.end);
        EXPECT_LE(d.span.end, c.text.size());
    }
}

TEST(DescribeParseDiagnostic, DoubleStarFix) {
    const Diagnostic d = describe("x**2");
    ASSERT_EQ(d.fixes.size(), 1u);
    EXPECT_EQ(d.fixes[0].code, "use_power");
    EXPECT_EQ(d.fixes[0].title, "Use ^ for a power");
    EXPECT_EQ(d.fixes[0].replacement, "^");
    // Spans are byte offsets with an exclusive end, so {1, 3} covers just the two stars of "x**2".
    EXPECT_EQ(d.fixes[0].span, (Span{1, 3}));
    EXPECT_EQ(d.hint, "Powers use ^; write x^2 instead of x**2.");
    auto parsed = syntax::parse_query("x**2");
    // The diagnostic keeps the span the parser reported; only the fix has the span of the stars.
    EXPECT_EQ(d.span,
              (Span{static_cast<std::uint32_t>(parsed.error().start), static_cast<std::uint32_t>(parsed.error().end)}));
    // With a space between them the stars are two separate operators, so the power rule must not
    // fire.
    EXPECT_NE(describe("x* *2").id, "invalid_power");
}

TEST(DescribeParseDiagnostic, UnclosedBracketAtTheEnd) {
    const Diagnostic d = describe("f(1, 2");
    // The bracket is at byte 1 of the text and is reported as column 2, because lines and columns
    // count from 1.
    EXPECT_EQ(d.args.at("open"), "(");
    EXPECT_EQ(d.args.at("line"), "1");
    EXPECT_EQ(d.args.at("column"), "2");
    EXPECT_EQ(d.args.at("close"), ")");
    EXPECT_EQ(d.hint, "Close `(` opened at line 1, column 2 with `)`.");
    ASSERT_EQ(d.fixes.size(), 1u);
    EXPECT_EQ(d.fixes[0].code, "insert");
    EXPECT_EQ(d.fixes[0].title, "Insert )");
    EXPECT_EQ(d.fixes[0].replacement, ")");
    // An empty span at offset 6, the length of the text, means an insertion at the end that
    // replaces nothing.
    EXPECT_EQ(d.fixes[0].span, (Span{6, 6}));

    // Line and column count lines and characters before the bracket.
    const Diagnostic multi = describe("[1,\n\xc3\xa9, {2");
    // Both "[" and "{" are still open here; the innermost one is reported.
    EXPECT_EQ(multi.args.at("open"), "{");
    EXPECT_EQ(multi.args.at("line"), "2");
    // The second line starts with a character of two bytes, then a comma and a space. Counting
    // characters puts the brace in column 4, where counting bytes would give 5.
    EXPECT_EQ(multi.args.at("column"), "4");
    EXPECT_EQ(multi.args.at("close"), "}");
}

TEST(DescribeParseDiagnostic, MismatchedBracketHasNoFixUnlessAtEnd) {
    const Diagnostic d = describe("(]");
    // The bracket to add is the partner of the open "(", not of the "]" that was found.
    EXPECT_EQ(d.args.at("close"), ")");
    EXPECT_TRUE(d.fixes.empty());

    // The string error starts at the quote, not at the end: no fix.
    const Diagnostic s = describe("f(\"abc");
    // Without the open bracket the same string error is "unterminated_literal"; the bracket rule
    // is tried first, and the parser's own message survives under "detail".
    EXPECT_EQ(s.id, "unclosed_bracket");
    EXPECT_EQ(s.args.at("detail"), "unterminated string");
    EXPECT_TRUE(s.fixes.empty());
}

TEST(DescribeParseDiagnostic, NestingLimitWithoutTokens) {
    // One level more than the limit of 1000.
    const std::string text = std::string(1001, '(') + "x" + std::string(1001, ')');
    const auto error = syntax::tokenize_checked(text);
    ASSERT_TRUE(error.has_value());
    const Diagnostic d = describe_parse_diagnostic(text, *error, {});
    EXPECT_EQ(d.id, "nesting_limit");
    // Compares the whole map, so this rule must not copy the parser's arguments under "detail." as
    // the others do.
    EXPECT_EQ(d.args, (LintArgMap{{"max", "1000"}}));
    EXPECT_EQ(d.message, "expression nests more than 1000 levels deep");
}

TEST(DescribeParseDiagnostic, CopiesTheParserArguments) {
    const Diagnostic d = describe("f(1; 2)");
    ASSERT_TRUE(d.args.contains("detail.code"));
    // Whatever the parser said, its arguments reappear under "detail.".
    auto parsed = syntax::parse_query("f(1; 2)");
    // Compared with a fresh parse rather than a fixed text, so rewording a parser message doesn't
    // break this check.
    EXPECT_EQ(d.args.at("detail.code"), parsed.error().code);
    EXPECT_EQ(d.args.at("detail"), parsed.error().message);

    const Diagnostic end = describe("1 +");
    EXPECT_EQ(end.id, "syntax_error");
    EXPECT_EQ(end.args.at("detail.code"), "expression.expected");
    // An argument that has both a code and a text yields two entries, "detail.found.code" and
    // "detail.found".
    EXPECT_EQ(end.args.at("detail.found.code"), "found.end_of_input");
    EXPECT_EQ(end.args.at("detail.found"), "the end of the input");
    EXPECT_EQ(end.message, "expected an expression, found the end of the input");
    EXPECT_EQ(end.hint, "Check the highlighted token and the function's argument list.");
}

TEST(DescribeParseDiagnostic, SpansOutsideTheTextAreClamped) {
    // The text has three bytes, the last two forming one character. Start 2 lies inside that
    // character and moves back to 1; end 40 is cut to 3.
    syntax::ParseDiagnostic e = syntax::make_diagnostic("x\xc3\xa9", 2, 40, "token.unexpected",
                                                        {{"found", syntax::DiagnosticArg::text("`)`")}});
    const Diagnostic d = describe_parse_diagnostic("x\xc3\xa9", e, {});
    EXPECT_EQ(d.span, (Span{1, 3}));
    EXPECT_EQ(d.args.at("detail.found"), "`)`");
}

}  // namespace
}  // namespace tessarin::assist

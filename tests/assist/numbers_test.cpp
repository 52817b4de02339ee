/*
 * Pins down which query texts count as exact literals and which decimal and big-number spellings
 * are in range. The literal cases run through the query parser first, so they test its tree and
 * exact_literal_value together, while the two range rules get raw text. Each test is a table
 * checked in one loop, with the input as the failure message.
 */
#include <gtest/gtest.h>

#include <string>

#include "assist/numbers.hpp"
#include "syntax/parser.hpp"

namespace tessarin::assist {
namespace {

// The two failure texts differ on purpose of the checks: "none" means the text parsed as exactly
// one expression and was then refused as a literal, while "parse error" would show that the case
// never got that far.
std::string value_of(std::string_view text) {
    auto parsed = syntax::parse_query(text);
    if (!parsed || parsed->size() != 1) return "parse error";
    const auto v = exact_literal_value(parsed->front());
    return v ? v->str() : "none";
}

TEST(ExactLiteralValue, IntegersParenthesesNegationAndDivision) {
    // Division groups from the left, so "1/2/3" is (1/2)/3 = 1/6. Parentheses may wrap a whole
    // literal or follow a minus sign, but not an operand of a division. The last row exceeds 64
    // bits, so the value can't be held in a machine integer.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"6/4", "3/2"},
        {"-6/-4", "3/2"},
        {"1/2/3", "1/6"},
        {"(((9)))", "9"},
        {"(1, 2)", "none"},
        {"-(5)", "-5"},
        {"10/5", "2"},
        {"-0", "0"},
        {"(1)/2", "none"},
        {"1/(2)", "none"},
        {"1/0", "none"},
        {"2^3", "none"},
        {"6*2", "none"},
        {"7%2", "none"},
        {"1.5", "none"},
        {"x", "none"},
        {"123456789012345678901234567890/10", "12345678901234567890123456789"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(value_of(text), expected) << text;
}

TEST(DecimalRule, FiniteDoublesOnly) {
    // The value counts, not the exponent as written: "0.001e309" is 1e306 and fits, "100e307" is
    // 1e309 and does not. Underflow is accepted, as "1e-400" shows.
    const std::pair<std::string_view, bool> cases[] = {
        {"1e308", true},      {"1.7976931348623157e308", true},
        {"1.8e308", false},   {"1e309", false},
        {"1e-400", true},     {"2.5e-320", true},
        {"0.0", true},        {"0.5e-99999", true},
        {"0.5e99999", false}, {"12.5", true},
        {"", false},          {"abc", false},
        {"1.5x", false},      {"0.001e309", true},
        {"100e307", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(decimal_in_range(text), ok) << text;
}

TEST(BigNumberRule, PrecisionDigitsAndScale) {
    // One digit before the point plus 99999 after it makes 100000 digits, the last accepted count;
    // digits_over has one more.
    const std::string digits_ok = "1." + std::string(99999, '3');
    const std::string digits_over = "1." + std::string(100000, '3');
    // Fraction digits shift the exponent before it meets the limit: "1.25e1000002" is 125e1000000
    // and passes, while "1.55e-999999" is 155e-1000001 and fails.
    const struct {
        std::string text;
        std::optional<std::uint32_t> precision;
        bool ok;
    } cases[] = {
        {"1e1000000", 64, true},
        {"1e1000001", 64, false},
        {"1.25e1000002", 64, true},
        {"1.5e-999999", 64, true},
        {"1.55e-999999", 64, false},
        {"1e99999999999999999999", 64, false},
        {"1e+5", 64, true},
        {"1e", 64, false},
        {"1e-", 64, false},
        {"1e5x", 64, false},
        {"1.5", 4000000, true},
        {"1.5", 4000001, false},
        {digits_ok, std::nullopt, true},
        {digits_over, std::nullopt, false},
        {digits_over, 64, true},                  // an explicit precision replaces the digit limit
        {"1.0e-9223372036854775808", 64, false},  // the scale overflows
    };
    // Two of the texts are about 100000 characters long, so the failure message shows only the
    // first 30.
    for (const auto& c : cases) EXPECT_EQ(big_number_in_range(c.text, c.precision), c.ok) << c.text.substr(0, 30);
}

}  // namespace
}  // namespace tessarin::assist

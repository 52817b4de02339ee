/*
 * Checks the small formatters for amounts, credits, costs, statuses and checks. They build on one
 * another: the cost and credit texts contain the rounded amount, so the rounding rules in the
 * first test also decide the wording in the later ones. Colour is switched by a flag, and the
 * plain and coloured forms are checked side by side.
 */
#include <gtest/gtest.h>

#include <utility>

#include "assist/render/amounts.hpp"

namespace tessarin::assist {
namespace {

using protocol::Check;
using protocol::CheckKind;
using protocol::Status;

TEST(FormatAmount, OneDecimalTiesToEvenZerosStripped) {
    // A tie is judged on the stored double. 2.25 and 0.75 are exact and go to the even digit, 2.2
    // and 0.8. 0.05 is stored slightly above its decimal value and gives 0.1; 0.15 is stored
    // slightly below and also gives 0.1. Zeros are stripped only after the point, so 100 stays
    // whole. A negative value that rounds to zero keeps its sign, but negative zero itself prints
    // "0".
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {12, "12"},
        {100, "100"},
        {1000000, "1000000"},
        {10, "10"},
        {2.5, "2.5"},
        {2.25, "2.2"},
        {0.25, "0.2"},
        {0.75, "0.8"},
        {0.05, "0.1"},
        {0.15, "0.1"},
        {0.04, "0"},
        {1e-7, "0"},
        {1234.56, "1234.6"},
        {12345.678, "12345.7"},
        {-0.04, "-0"},
        {-1e-7, "-0"},
        {-0.0, "0"},
        {-2.25, "-2.2"},
        {-3, "-3"},
        {1e20, "100000000000000000000"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(format_amount(value), expected) << value;
}

TEST(FormatCredits, SingularFollowsTheWrittenAmount) {
    // Singular or plural is chosen after rounding: 0.96 and 1.04 both print as 1 and take
    // "credit", while 1.05 prints as 1.1 and takes "credits".
    const std::pair<double, const char*> cases[] = {
        {1, "1 credit"},  {0.96, "1 credit"}, {1.04, "1 credit"}, {-1, "-1 credit"},     {1.05, "1.1 credits"},
        {2, "2 credits"}, {0, "0 credits"},   {-2, "-2 credits"}, {-0.04, "-0 credits"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(format_credits(value), expected) << value;
}

TEST(FormatCost, ChargedAndBalance) {
    EXPECT_EQ(format_charged(3), "(charged 3 credits)");
    EXPECT_EQ(format_charged(1), "(charged 1 credit)");
    // The balance is optional, and without it the parentheses go too. It follows the same rounding
    // as the cost, so 120.25 prints as 120.2.
    EXPECT_EQ(format_cost(2.5, std::nullopt), "cost: 2.5 credits");
    EXPECT_EQ(format_cost(1, 1.0), "cost: 1 credit (balance 1)");
    EXPECT_EQ(format_cost(0.3, 120.25), "cost: 0.3 credits (balance 120.2)");
}

TEST(PaintStatus, WordsAndColours) {
    // Green is for solved, yellow for results that fall short of that, and red for errors. An
    // unknown status is red too. Each coloured text ends with a reset, so the colour can't run
    // into what follows.
    const std::tuple<Status, const char*, const char*> cases[] = {
        {Status::solved, "solved", "\x1b[32msolved\x1b[0m"},
        {Status::cut, "cut", "\x1b[33mcut\x1b[0m"},
        {Status::partial, "partial", "\x1b[33mpartial\x1b[0m"},
        {Status::unevaluated, "unevaluated", "\x1b[33munevaluated\x1b[0m"},
        {Status::error, "error", "\x1b[31merror\x1b[0m"},
        {Status::unknown, "unknown", "\x1b[31munknown\x1b[0m"},
    };
    for (const auto& [status, plain, coloured] : cases) {
        EXPECT_EQ(paint_status(status, false), plain);
        EXPECT_EQ(paint_status(status, true), coloured);
    }
    EXPECT_EQ(paint(true, "hint:"), "\x1b[33mhint:\x1b[0m");
    EXPECT_EQ(paint(false, "hint:"), "hint:");
}

TEST(FormatCheck, KindAndPoints) {
    // No point count and a count of zero are different: the first leaves out the parentheses, the
    // second prints "(0 points)".
    EXPECT_EQ(format_check(Check{CheckKind::exact_residual, std::nullopt}), "exact_residual");
    EXPECT_EQ(format_check(Check{CheckKind::numeric, 12}), "numeric (12 points)");
    EXPECT_EQ(format_check(Check{CheckKind::numeric, 1}), "numeric (1 point)");
    EXPECT_EQ(format_check(Check{CheckKind::numeric, 0}), "numeric (0 points)");
    EXPECT_EQ(format_check(Check{CheckKind::unknown, std::nullopt}), "unknown");
}

}  // namespace
}  // namespace tessarin::assist

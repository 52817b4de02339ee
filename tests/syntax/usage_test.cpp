/*
 * Checks the call forms shown for a function name and a range of argument counts. `format_usage`
 * writes the form for one count, `usage_for_counts` returns a list with one form per count, and
 * `usage_summary` gives such forms as a single phrase. A range without an upper limit collapses
 * into one form ending in `...`, and a range whose least exceeds its most gives nothing.
 */
#include "syntax/usage.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/builtins.hpp"

namespace tessarin::syntax {
namespace {

TEST(UsageSummary, LinesForCountRanges) {
    struct Case {
        std::string_view name;
        std::uint64_t least;
        std::uint64_t most;
        std::string_view expected;
    };
    // Forms are joined by commas with `or` before the last, so 4 to 6 arguments give three forms.
    // The spelling may change with the count: `log` with one argument is shown as `ln(z)`. An
    // unknown name gets `(...)` for each count, hence the repeated `atan2_nope(...)`.
    const Case cases[] = {
        {"log", 1, 2, "ln(z) or log(base, z)"},
        {"asymptotic", 2, 3, "asymptotic(f, x = a) or asymptotic(f, x = a, order = n)"},
        {"series", 2, 3, "series(f, x = a, order = n) or series(f, x = a, order = n, side = left|right)"},
        {"limit", 2, 3, "limit(f, x = a) or limit(f, x = a, direction = left|right)"},
        {"heun_connection_data", 4, 6,
         "heun_connection_data(equation, unknown, variable, terms), "
         "heun_connection_data(equation, unknown, variable, terms, center0) or "
         "heun_connection_data(equation, unknown, variable, terms, center0, center1)"},
        {"sum", 2, kUnbounded, "sum(f, x = a..b, ...)"},
        {"integrate", 2, kUnbounded, "integrate(f, x = a..b, ...)"},
        {"table", 2, kUnbounded, "table(expr, x = a..b, ...)"},
        {"diff", 2, kUnbounded, "diff(f, x, ...)"},
        {"block", 2, 2, "block([x, ...], body)"},
        {"cvar", 2, 2, "cvar(expr, level)"},
        {"cole_hopf_burgers_data", 4, 4, "cole_hopf_burgers_data(variables, nu, x, t)"},
        {"find_root", 2, 2, "find_root(equation, x = x0)"},
        {"certified_series", 2, 3,
         "certified_series(f, x = a, order = n) or certified_series(f, x = a, order = n, radius)"},
        {"total_diff", 1, 2, "total_diff(f) or total_diff(f, x)"},
        {"numeric", 1, 2, "numeric(expr) or numeric(expr, digits = n)"},
        {"fit", 3, 4, "fit(points, basis, x) or fit(points, basis, x, distance = 1|2|inf)"},
        {"recurrence_value", 4, 4, "recurrence_value(equations, unknown, variable, at = a)"},
        {"solve", 2, 3, "solve(equations, variables) or solve(equations, variables, domain = real|complex)"},
        {"solve_ode", 3, 3, "solve_ode(equations, unknown, variable)"},
        {"sin", 1, 1, "sin(expr)"},
        {"atan2_nope", 1, 2, "atan2_nope(...) or atan2_nope(...)"},
        {"ln", 1, 1, "ln(...)"},  // not a canonical name
        {"sum", 3, 2, ""},
        {"sin", 0, 0, "sin()"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(usage_summary(c.name, c.least, c.most), c.expected) << c.name << " " << c.least << ".." << c.most;
    }
}

TEST(UsageSummary, EveryCountRowRendersWithItsOwnName) {
    // Every row of the count table renders without falling back to "(...)", and
    // a bounded row gives one line per count.
    for (const ArityRow& row : arity_table()) {
        const auto lines = usage_for_counts(row.name, row.least, row.most);
        // A bounded row from 2 to 3 must give 3 - 2 + 1 = 2 lines. ASSERT ends the test at the
        // first row that does not match.
        ASSERT_EQ(lines.size(), row.most == kUnbounded ? 1 : row.most - row.least + 1) << row.name;
        for (const std::string& line : lines) {
            EXPECT_TRUE(line.starts_with(std::string(row.name) + "(")) << line;
            // The search includes the opening bracket, so a form such as `sum(f, x = a..b, ...)`
            // passes and the bare fallback does not.
            EXPECT_EQ(line.find("(...)"), std::string::npos) << line;
        }
    }
}

TEST(FormatUsage, PositionsBeyondTheNamedOnesAndTheMoreFlag) {
    struct Case {
        std::string_view name;
        std::uint64_t count;
        bool more;
        std::string_view expected;
    };
    // Arguments past the named ones are numbered by position, as in `arg2`, unless the function
    // repeats its last one: `sum` repeats its range and `diff` its variable. A smaller count cuts
    // the form short, so `solve_ode` with 2 loses `variable`. The flag adds `...` after the
    // counted arguments.
    const Case cases[] = {
        {"log", 3, false, "ln(z, arg2, arg3)"},  // no entry fits 3: the first one is used
        {"log", 2, true, "log(base, z, ...)"},
        {"sin", 0, true, "sin(...)"},
        {"sin", 0, false, "sin()"},
        {"abs", 3, false, "abs(expr, arg2, arg3)"},
        {"sum", 4, false, "sum(f, x = a..b, x = a..b, x = a..b)"},
        {"diff", 3, false, "diff(f, x, x)"},
        {"total_diff", 3, false, "total_diff(f, x, x)"},
        {"solve_ode", 2, false, "solve_ode(equations, unknown)"},
        {"unknown_fn", 0, false, "unknown_fn(...)"},
        {"unknown_fn", 2, true, "unknown_fn(...)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_usage(c.name, c.count, c.more), c.expected) << c.name << " " << c.count;
    }
}

TEST(UsageForCounts, Shapes) {
    // Forms come in order of rising count, starting at the least, which may be 0 and then gives
    // empty brackets.
    EXPECT_EQ(usage_for_counts("log", 1, 2), (std::vector<std::string>{"ln(z)", "log(base, z)"}));
    EXPECT_EQ(usage_for_counts("sum", 2, kUnbounded), (std::vector<std::string>{"sum(f, x = a..b, ...)"}));
    EXPECT_TRUE(usage_for_counts("sum", 3, 2).empty());
    EXPECT_EQ(usage_for_counts("sin", 0, 1), (std::vector<std::string>{"sin()", "sin(expr)"}));
}

}  // namespace
}  // namespace tessarin::syntax

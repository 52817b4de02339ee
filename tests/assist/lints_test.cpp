/*
 * Drives the expression lints over parsed queries and compares the outcome as a short string. A
 * walk ends in one of two ways: a finding that stops it at once, or a clean finish that may leave
 * pending findings in the shared context. Later tests check the usage messages, numeric limits,
 * very deep trees and the conversion of a pending finding into a diagnostic. The deep cases run on
 * a thread with a large stack, because the walk recurses with the tree.
 */
#include <gtest/gtest.h>

#include <string>

#include "assist/lints.hpp"
#include "syntax/big_stack.hpp"
#include "syntax/parser.hpp"
#include "syntax/usage.hpp"

namespace tessarin::assist {
namespace {

std::string describe(const PendingLint& p) {
    std::string out(p.entry->key);
    std::string args;
    for (const auto& [name, value] : p.args) {
        // Usage texts are long and are checked separately in UsageFormsKeyAndArguments, so they
        // are left out here. The other arguments keep the order in which the lint supplied them,
        // as in `surface,n,min,max`.
        if (name.starts_with("usage")) continue;
        if (!args.empty()) args += ',';
        args += std::string(name) + "=" + value;
    }
    if (!args.empty()) out += "(" + args + ")";
    return out + "@" + std::to_string(p.start) + ".." + std::to_string(p.end);
}

/// Walks every statement as the checker does: "stop <finding>", "pending
/// <finding>; ...", or "" when nothing is found.
std::string lint(std::string_view text) {
    auto parsed = syntax::parse_query(text);
    // A distinct prefix keeps a query that fails to parse from passing as one without findings.
    if (!parsed) return "parse error " + std::string(parsed.error().code);
    // One context serves all statements, so pending findings from earlier ones are still there at
    // the end.
    LintContext cx;
    cx.statements = *parsed;
    for (const auto& st : *parsed) {
        auto r = lint_expression(cx, st, true);
        // The first stopping finding ends the whole query: later statements aren't walked, and
        // pending findings collected so far don't appear in the result.
        if (const auto* p = std::get_if<PendingLint>(&r)) return "stop " + describe(*p);
    }
    // Names that a walk brings into scope, such as the parameter in `x => x(2)`, must be gone once
    // it finishes. This is checked only when no finding stopped the walk.
    EXPECT_TRUE(cx.scope.empty()) << text;
    std::string out;
    for (const auto& p : cx.pending) out += (out.empty() ? "pending " : "; ") + describe(p);
    return out;
}

struct LintCase {
    std::string_view query;
    std::string_view findings;
};

void run_lint_cases(std::span<const LintCase> cases) {
    for (const auto& c : cases) EXPECT_EQ(lint(c.query), c.findings) << c.query;
}

TEST(Lints, FunctionNamesAndConstants) {
    // Argument-count findings cover the whole call, so `sqrt(1, 2)` gives 0..10, while findings
    // about a name cover just the name. In `x.sqrt()` the receiver counts as the argument. `pi(t)`
    // is taken as the user's own function, and in `e(x) + e(2)` the first call makes the second
    // acceptable as well. Parentheses, backquotes or a parameter of the same name let `sin` stand
    // without a call.
    const LintCase cases[] = {
        {"sqrt(1, 2)", "stop arity.one(name=sqrt)@0..10"},
        {"exp()", "stop arity.one(name=exp)@0..5"},
        {"x.sqrt()", ""},
        {"pi(2)", "stop not_callable.constant(name=pi)@0..2"},
        {"pi(t)", ""},
        {"e(x) + e(2)", ""},
        {"inf(2)", "stop not_callable(name=inf)@0..3"},
        {"infinity(2)", "stop not_callable(name=infinity)@0..8"},
        {"map(sin, [1, 2])", ""},
        {"sin", ""},
        {"sin + 1", "stop function_as_variable(name=sin)@0..3"},
        {"2*cos^2", "stop function_as_variable(name=cos)@2..5"},
        {"x = tan", "stop function_as_variable(name=tan)@4..7"},
        {"(sin) + 1", ""},
        {"beta + 1", ""},  // a built-in that is also free for a user's own name
        {"`sin` + 1", ""},
        {"add + 1", "stop function_as_variable.structural(name=add)@0..3"},
        {"[add]", "stop function_as_variable.structural(name=add)@1..4"},
        {"f((1, 2))", "stop invalid_group@2..8"},
        {"(x)", ""},
        {"(x) => x + sin", "stop function_as_variable(name=sin)@11..14"},
        {"x => x(2)", ""},
        {"sin => sin + 1", ""},
        {"f(x) := x(1); x + 1", ""},
        {"f'()", "stop arity.primed@0..4"},
        {"f'(x) + f'", ""},
        {"sqrt(method = 1)", "stop unknown_keyword.foreign(name=method)@5..11"},
        {"f(1 if x > 0)", ""},
        {"sum(k, k = 1..n) + k", ""},
    };
    run_lint_cases(cases);
}

TEST(Lints, KeywordsAndCases) {
    // A repeated keyword is reported at its second use, byte 28 in the `method` row. A piecewise
    // value without a condition counts as a default, so in `piecewise(1 if x > 0, 0, 2)` the `2`
    // is the duplicate. A branch that follows the default is reported at its own position. A bare
    // function may be a branch value but not a condition, which is why `sin if x > 0` passes and
    // `1 if sin` stops.
    const LintCase cases[] = {
        {"integrate(f, x = 0..1, method = risch)", ""},
        {"series(f, x, order = 5)", "stop invalid_iterator(name=order)@13..18"},
        {"series(f, x = 0, order = 5)", ""},
        {"series(f, x = 0, 1, side = left)", "stop duplicate_keyword(name=side)@20..24"},
        {"series(f, side = left)", "stop missing_argument(name=side)@10..14"},
        {"true(1)", "stop not_callable(name=true)@0..4"},
        {"integrate(f, x, method = a, method = b)", "stop duplicate_keyword(name=method)@28..34"},
        {"piecewise(1 if x > 0, 0 otherwise, 2 if x < 0)", "stop piecewise_order@35..45"},
        {"piecewise(1 if x > 0, 0 otherwise, 1 otherwise)", "stop duplicate_default@35..46"},
        {"piecewise(1 if x > 0, 0, 2)", "stop duplicate_default.any@25..26"},
        {"piecewise(sin if x > 0, 0 otherwise)", ""},
        {"piecewise(1 if sin, 0 otherwise)", "stop function_as_variable(name=sin)@15..18"},
        {"f(0 otherwise)", "stop invalid_otherwise@2..13"},
        {"limit(sin(x)/x, x = 0)", ""},
        {"O(x^2)", ""},
        {"O(sin^2)", "stop function_as_variable(name=sin)@2..5"},
    };
    run_lint_cases(cases);
}

TEST(Lints, ArgumentCounts) {
    // For `limit` and `integrate` a wrong count is pending, so the walk goes on and reports both
    // statements of `1 + limit(f); integrate(g)`. Arguments are walked before the call's own count
    // is checked, so the inner `limit(g)` at 8..16 comes ahead of the outer call. For `bigfloat`
    // and `nan_float` a wrong count stops the walk.
    const LintCase cases[] = {
        {"limit(f)", "pending argument_count.either.one(surface=limit,n=1,min=2,max=3)@0..8"},
        {"integrate(f)", "pending argument_count.at_least.one(surface=integrate,n=1,min=2)@0..12"},
        {"integrate(f, assuming = x > 0)", ""},
        {"1 + limit(f); integrate(g)",
         "pending argument_count.either.one(surface=limit,n=1,min=2,max=3)@4..12; "
         "argument_count.at_least.one(surface=integrate,n=1,min=2)@14..26"},
        {"series(f, x = 0, order = 5)", ""},
        {"limit(f(limit(g)))",
         "pending argument_count.either.one(surface=limit,n=1,min=2,max=3)@8..16; "
         "argument_count.either.one(surface=limit,n=1,min=2,max=3)@0..18"},
        {"bigfloat(1, 2)", "stop arity.wrong(name=bigfloat)@0..14"},
        {"nan_float()", ""},
        {"nan_float(1)", "stop arity.wrong(name=nan_float)@0..12"},
        {"add(1, 2, 3)", ""},
    };
    run_lint_cases(cases);
}

TEST(Lints, UsageFormsKeyAndArguments) {
    // The key has two parts. The limits pick the first: no upper limit gives `at_least`, equal
    // limits `exactly`, neighbours such as 2 and 3 `either`, and a wider gap such as 1 to 4
    // `range`. The count given picks the second, where 0 takes the plural form just as 3 does.
    const struct {
        std::uint64_t n, least, most;
        std::string_view key;
        bool has_max;
    } cases[] = {
        {1, 2, syntax::kUnbounded, "argument_count.at_least.one", false},
        {0, 2, syntax::kUnbounded, "argument_count.at_least.many", false},
        {3, 2, 2, "argument_count.exactly.many", false},
        {1, 2, 3, "argument_count.either.one", true},
        {5, 1, 4, "argument_count.range.many", true},
    };
    for (const auto& c : cases) {
        auto [entry, args] = usage_forms("limit", "limit", c.n, c.least, c.most);
        EXPECT_EQ(entry->key, c.key);
        // `max` is supplied only where the text has two different limits to name.
        bool has_max = false;
        for (const auto& [name, value] : args) has_max = has_max || name == "max";
        EXPECT_EQ(has_max, c.has_max) << c.key;
    }
    auto [entry, args] = usage_forms("limit", "limit", 1, 2, 3);
    const Diagnostic d = lint_diagnostic(Severity::error, *entry, std::move(args), 0, 8);
    EXPECT_EQ(d.args.at("usage"), syntax::usage_summary("limit", 2, 3));
    const auto lines = syntax::usage_for_counts("limit", 2, 3);
    // One line is expected for each accepted count, two and three; the size check protects the
    // indexing that follows.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(d.args.at("usage.forms"), lines[0] + "\n" + lines[1]);
    EXPECT_EQ(d.message, "limit was given 1 argument; it accepts 2 or 3: " + d.args.at("usage"));
}

TEST(Lints, NumberRanges) {
    // The digit before the point counts too, so this literal has exactly 100000 digits and is
    // accepted. The next one has one digit more and is rejected across its full 100002 bytes.
    const std::string digits_ok = "1." + std::string(99999, '3');
    const std::string digits_over = "1." + std::string(100000, '3');
    const std::string over_span = "stop number_out_of_range@0.." + std::to_string(digits_over.size());
    // The exponent limit applies once the decimal point is moved out: `1.25e1000002` is 125 with
    // exponent 1000000 and passes, while `1.55e-999999` is 155 with exponent -1000001 and stops.
    // For `bigfloat`, signs, parentheses and exact quotients such as `10/5` count as integers, but
    // products and powers don't. The second argument must fit a signed 64-bit integer and the
    // third an unsigned 32-bit one. In the last row the literal inside is reported at 9..21,
    // before the call is judged.
    const LintCase cases[] = {
        {"1e308", ""},
        {"1e1000000@64", ""},
        {"1e1000001@64", "stop number_out_of_range@0..12"},
        {"1.25e1000002@64", ""},
        {"1.5e-999999@64", ""},
        {"x + 1.55e-999999@64", "stop number_out_of_range@4..19"},
        {"1e99999999999999999999@64", "stop number_out_of_range@0..25"},
        {"123456789012345678901234567890123456789", ""},
        {digits_ok, ""},
        {digits_over, over_span},
        {"bigfloat(1, 2, 3)", ""},
        {"bigfloat(-5, -2, 64)", ""},
        {"bigfloat((7), 10/5, 4/2)", ""},
        {"bigfloat(1, -9223372036854775808, 0)", ""},
        {"bigfloat(1, 2, 4294967295)", ""},
        {"bigfloat(1, 2, -0)", ""},
        {"bigfloat(1, 2, 1/2)", "stop integer_argument@0..19"},
        {"bigfloat(1.5, 2, 3)", "stop integer_argument@0..19"},
        {"bigfloat(x, 2, 3)", "stop integer_argument@0..17"},
        {"bigfloat(2^3, 1, 1)", "stop integer_argument@0..19"},
        {"bigfloat(1, 2, 3/0)", "stop integer_argument@0..19"},
        {"bigfloat(1, 2, 6*2)", "stop integer_argument@0..19"},
        {"bigfloat((1)/2, 1, 1)", "stop integer_argument@0..21"},
        {"bigfloat(1, 9223372036854775808, 3)", "stop number_out_of_range.bigfloat@0..35"},
        {"bigfloat(1, 2, -1)", "stop number_out_of_range.bigfloat@0..18"},
        {"bigfloat(1, 2, 4294967296)", "stop number_out_of_range.bigfloat@0..26"},
        {"bigfloat(1e1000001@64, 2, 3)", "stop number_out_of_range@9..21"},
    };
    run_lint_cases(cases);
}

TEST(Lints, DeepTreesStopInsteadOfExhaustingTheStack) {
    // The checker runs on a thread with a large stack; so does this test.
    auto deep = syntax::call_with_stack(syntax::kParserStackBytes, [] {
        // The tree is built by hand and lives entirely inside the lambda, so its destructor also
        // runs on the large stack.
        syntax::Expr tree(syntax::node::Symbol{{"x", 0, 1, false, {}}}, 0, 1);
        for (int i = 0; i < 200000; ++i)
            tree = syntax::Expr(syntax::node::Factorial{false, syntax::box(std::move(tree))}, 0, 1);
        LintContext cx;
        auto r = lint_expression(cx, tree, true);
        const auto* p = std::get_if<PendingLint>(&r);
        // The entry is compared by address, which identifies the exact message. The depth is
        // returned with it because the counter must unwind to zero even when the walk stops early.
        return std::pair{p != nullptr && p->entry == &msg::nesting_limit, cx.depth};
    });
    ASSERT_TRUE(deep.has_value());
    EXPECT_TRUE(deep->first);
    EXPECT_EQ(deep->second, 0u);
}

TEST(Lints, DeepestParsedTextsAreWalkedInFull) {
    const struct {
        std::string_view open, inner, close;
    } patterns[] = {
        {"(", "sin", ")"}, {"-(", "x", ")"},     {"f(", "x", ")"},      {"[", "x", "]"},      {"x^", "x", ""},
        {"-", "x", ""},    {"(x) => ", "x", ""}, {"g(x, [", "1", "])"}, {"sqrt(-", "x", ")"},
    };
    for (const auto& p : patterns) {
        auto result = syntax::call_with_stack(syntax::kParserStackBytes, [&] {
            auto text = [&](int n) {
                std::string t;
                for (int i = 0; i < n; ++i) t += p.open;
                t += p.inner;
                for (int i = 0; i < n; ++i) t += p.close;
                return t;
            };
            // The largest n the parser accepts.
            int lo = 1, hi = 1200;
            while (lo < hi) {
                const int mid = (lo + hi + 1) / 2;
                if (syntax::parse_query(text(mid)))
                    lo = mid;
                else
                    hi = mid - 1;
            }
            return lint(text(lo));
        });
        ASSERT_TRUE(result.has_value());
        // An empty result means that the lint's own nesting limit didn't trip on a text the parser
        // had accepted.
        EXPECT_EQ(*result, "") << p.open;
    }
}

TEST(Lints, PendingBecomesDiagnostic) {
    // The pending finding holds 64-bit offsets. This end is one past the 32-bit maximum, so it is
    // clamped during conversion, and the severity comes from the caller because the finding has
    // none.
    PendingLint p{5, 0x1'0000'0000ull, &msg::arity_one, {{"name", "sqrt"}}};
    const Diagnostic d = pending_diagnostic(Severity::warning, std::move(p));
    EXPECT_EQ(d.span, (Span{5, 4294967295u}));
    EXPECT_EQ(d.message, "`sqrt` takes one argument");
    EXPECT_EQ(d.severity, Severity::warning);
}

}  // namespace
}  // namespace tessarin::assist

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <thread>
#include <vector>

#include "assist/check.hpp"
#include "syntax/big_stack.hpp"
#include "syntax/parser.hpp"

namespace tessarin::assist {
namespace {

/// "id:severity@start..end", findings joined by "; ".
std::string ids(const CheckReport& report) {
    std::string out;
    for (const auto& d : report.diagnostics) {
        if (!out.empty()) out += "; ";
        out += d.id.value_or("") + (d.severity == Severity::error ? ":E@" : ":W@") + std::to_string(d.span.start) +
               ".." + std::to_string(d.span.end);
    }
    return out;
}

/// The replacements of every fix, in order, joined by "|".
std::string fixes(const CheckReport& report) {
    std::string out;
    for (const auto& d : report.diagnostics)
        for (const auto& f : d.fixes) out += (out.empty() ? "" : "|") + f.replacement;
    return out;
}

CheckReport check(std::string_view text) {
    auto report = syntax::call_with_stack(syntax::kParserStackBytes, [text] { return check_query(text); });
    EXPECT_TRUE(report.has_value());
    return report ? std::move(*report) : CheckReport{};
}

struct Case {
    std::string_view query;
    std::string_view findings;
    std::string_view fixes = "";
};

void run(std::span<const Case> cases) {
    for (const auto& c : cases) {
        const CheckReport report = check(c.query);
        EXPECT_EQ(ids(report), c.findings) << c.query;
        EXPECT_EQ(fixes(report), c.fixes) << c.query;
    }
}

TEST(CheckQuery, EmptyInput) {
    for (std::string_view text : {"", "   ", ";", "\n\n"}) {
        const CheckReport r = check(text);
        EXPECT_EQ(ids(r), "empty_input:E@0..0") << '"' << text << '"';
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.diagnostics.front().args.empty());
    }
}

TEST(CheckQuery, ParseErrorIsTheOnlyTreeFinding) {
    const Case cases[] = {
        {"x**2", "invalid_power:E@2..3", "^"},
        // The token pass still runs after a parse error.
        {"qqqq(x) + x**2", "invalid_power:E@12..13; unknown_function:W@0..4", "^"},
        {"f(1, 2", "unclosed_bracket:E@6..6", ")"},
    };
    run(cases);
}

TEST(CheckQuery, NestingTooDeepStopsEverything) {
    const std::string deep = std::string(1001, '(') + "Sqrt(x)" + std::string(1001, ')');
    const CheckReport r = check(deep);
    EXPECT_EQ(ids(r), "nesting_limit:E@1000..1001");
    EXPECT_EQ(r.diagnostics.front().args.count("detail.code"), 0u);
}

TEST(CheckQuery, DeepButAllowedNestingIsLinted) {
    std::string text;
    for (int i = 0; i < 990; ++i) text += "sin(";
    text += "Sqrt(x)";
    text += std::string(990, ')');
    const CheckReport r = check(text);
    EXPECT_EQ(ids(r), "capitalized_function:W@3960..3964");
}

TEST(CheckQuery, SpaceBeforeCall) {
    const CheckReport r = check("sin (x)");
    ASSERT_EQ(r.diagnostics.size(), 2u);
    const Diagnostic& d = r.diagnostics[1];  // after the lint walk's finding on sin as a value
    EXPECT_EQ(d.id, "space_before_call");
    EXPECT_EQ(d.severity, Severity::warning);
    EXPECT_EQ(d.args.at("name"), "sin");
    EXPECT_EQ(d.span, (Span{3, 4}));
    ASSERT_EQ(d.fixes.size(), 1u);
    EXPECT_EQ(d.fixes[0].code, "remove_space");
    EXPECT_EQ(d.fixes[0].replacement, "");
    EXPECT_EQ(d.fixes[0].span, (Span{3, 4}));

    const Case cases[] = {
        {"(a) or (b)", ""},
        {"(a) and not (b)", ""},
        {"f (x) + g(x)", "space_before_call:W@1..2", ""},
    };
    run(cases);
}

TEST(CheckQuery, UnknownFunctionsAndWhatIsNotOne) {
    const Case cases[] = {
        // The first sq( heads a definition; the second call is checked.
        {"sq(x) := x^2; sq(2)", "unknown_function:W@14..16"},
        {"gg := 5; gg(1)", ""},
        {"f(2)", ""},
        {"solve_ode(u1'(t) = u1(t), u1, t)", ""},
        {"(u1(t) = 1).solve_ode(u1, t)", ""},  // the receiver fills position 0
        // A text that does not parse declares no unknowns.
        {"solve_ode(u1(t) = u1(t), u1, t) +",
         "syntax_error:E@33..33; unknown_function:W@10..12; unknown_function:W@18..20"},
        {"numeric_solve_delay_ode(eq, yy, t)", ""},
        {"`foo`(x)", ""},
        {"tg(x)", ""},  // a foreign spelling
        {"lim(f)", "unknown_function.suggest:W@0..3", "limit|im|lcm"},
        {"Integral(f)", "unknown_function.suggest:W@0..8", "integrate"},
        {"Sqrt(2)", "capitalized_function:W@0..4", "sqrt"},
        // No lower-case call to offer for keywords, constants and value words.
        {"If(x > 0, 1, 0)", "unknown_function.suggest:W@0..2", "im"},
        {"Infinity(2)", "unknown_function:W@0..8"},
        {"Pi(2)", "unknown_function:W@0..2"},
    };
    run(cases);
}

TEST(CheckQuery, NoLowerCaseCallOfferedForKeywordsConstantsAndValueWords) {
    // Their lower-case forms are no functions, so `if(...)` or `true(1)` would not parse or would not check.
    for (std::string_view text : {"If(x > 0, 1, 0)", "True(1)", "Real(x)", "Infinity(2)", "Pi(2)", "Otherwise(1)",
                                  "If[x]", "True[1]", "Real[x]", "Infinity[2]"}) {
        for (const auto& d : check(text).diagnostics) {
            EXPECT_NE(d.id, "capitalized_function") << text;
            EXPECT_NE(d.id, "square_bracket_call") << text;
        }
    }
}

TEST(CheckQuery, SameUnknownNameRankedOnce) {
    const CheckReport r = check("lim(a) + lim(b)");
    ASSERT_EQ(r.diagnostics.size(), 2u);
    EXPECT_EQ(r.diagnostics[0].args, r.diagnostics[1].args);
    EXPECT_EQ(r.diagnostics[1].span, (Span{9, 12}));
}

TEST(CheckQuery, AssignmentWrittenAsEquation) {
    const CheckReport r = check("a = 2; a + 1");
    EXPECT_EQ(ids(r), "assignment_equals:W@2..3");
    EXPECT_EQ(r.diagnostics[0].args.at("text"), "a = 2");
    EXPECT_EQ(fixes(r), ":=");
    EXPECT_EQ(r.diagnostics[0].fixes[0].code, "assign");
    EXPECT_TRUE(r.ok());

    const Case cases[] = {
        {"a = 2", ""},
        {"f(x) = x^2; f(2)", "assignment_equals:W@5..6", ":="},
        {"`a` = 2; a", ""},
        {"a + 1 = 2; a", ""},
        {"a = b = c; a", ""},
        {"f() = 2; f()", "assignment_equals:W@4..5", ":="},
        {"a == 2; a", "assignment_equals:W@2..4", ":="},
        {"f(`x`) = 1; 2", ""},
        {"f(1) = 2; 3", ""},
    };
    run(cases);
}

TEST(CheckQuery, ArgumentCountSeverity) {
    const Case cases[] = {
        {"integrate(x)", "argument_count.at_least.one:E@0..12"},
        {"(integrate(x))", "argument_count.at_least.one:E@1..13"},
        {"1 + integrate(x)", "argument_count.at_least.one:W@4..16"},
        {"integrate(x); 1", "argument_count.at_least.one:W@0..12"},
        {"integrate(x); limit(x)", "argument_count.at_least.one:W@0..12; argument_count.either.one:W@14..22"},
        // A lint that stops the walk is the only one: pending lints of earlier
        // statements go, later statements are not walked.
        {"integrate(x); sqrt(1, 2)", "arity.one:E@14..24"},
        {"sqrt(1, 2); integrate(x)", "arity.one:E@0..10"},
    };
    run(cases);
    EXPECT_FALSE(check("integrate(x)").ok());
    EXPECT_TRUE(check("1 + integrate(x)").ok());
}

TEST(CheckQuery, FindingsInPassOrder) {
    // Walk, then habits, then prose, then the token pass, whatever the positions.
    EXPECT_EQ(ids(check("qqq(1) + dy/dx + Sin[x]; a = 1; what is this")),
              "assignment_equals:W@27..28; derivative_notation:W@9..14; square_bracket_call:E@17..23; "
              "reads_as_words:E@32..44; unknown_function:W@0..3");
}

TEST(CheckQuery, CapKeepsFiveHundred) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "zq" + std::to_string(i) + "q(1); ";
    const CheckReport r = check(text);
    ASSERT_EQ(r.diagnostics.size(), kMaxReportDiagnostics);
    EXPECT_EQ(r.diagnostics.front().args.at("name"), "zq0q");
    EXPECT_EQ(r.diagnostics.back().args.at("name"), "zq499q");
    // After 64 ranked names the rest get no suggestions.
    for (const auto& d : r.diagnostics) EXPECT_EQ(d.severity, Severity::warning);
}

TEST(CheckQuery, CapGivesErrorsTheirBudgetFirst) {
    // One error from the lint walk ahead of 600 warnings: 499 warnings stay.
    std::string text = "sqrt(1, 2)";
    for (int i = 0; i < 600; ++i) text += "; zq" + std::to_string(i) + "q(1)";
    const CheckReport r = check(text);
    ASSERT_EQ(r.diagnostics.size(), kMaxReportDiagnostics);
    EXPECT_EQ(r.diagnostics.front().id, "arity.one");
    EXPECT_EQ(r.diagnostics.back().args.at("name"), "zq498q");
    EXPECT_FALSE(r.ok());
}

TEST(CheckQuery, CapKeepsErrorsWhereverTheyStand) {
    // Warnings (dy/dx) first, then errors (Sin[x]): the errors' count is taken
    // from the warnings' budget, and the findings kept stay in order.
    const struct {
        int warnings, errors;
        std::size_t kept_warnings, kept_errors;
    } cases[] = {
        {550, 10, 490, 10},
        {300, 300, 200, 300},
        {10, 510, 0, 500},
        {400, 100, 400, 100},  // 500 in all: nothing dropped
    };
    for (const auto& c : cases) {
        std::string text;
        for (int i = 0; i < c.warnings; ++i) text += "dy/dx; ";
        for (int i = 0; i < c.errors; ++i) text += "Sin[x]; ";
        const CheckReport r = check(text);
        std::string expected;
        for (std::size_t i = 0; i < c.kept_warnings; ++i) expected += 'W';
        for (std::size_t i = 0; i < c.kept_errors; ++i) expected += 'E';
        std::string kept;
        for (const auto& d : r.diagnostics) kept += d.severity == Severity::error ? 'E' : 'W';
        EXPECT_EQ(kept, expected) << c.warnings << " warnings, " << c.errors << " errors";
    }
}

TEST(CheckQuery, SuggestionsForAtMost64NamesPerCheck) {
    std::string names;
    for (int i = 0; i < 64; ++i) names += "zq" + std::to_string(i) + "q(1) + ";
    // Ranked before the memo is full, limt keeps its suggestions when called again.
    const CheckReport early = check("limt(x) + " + names + "limt(y)");
    EXPECT_EQ(early.diagnostics.back().id, "unknown_function.suggest");
    EXPECT_EQ(early.diagnostics.back().args, early.diagnostics.front().args);
    // Met first after 64 other names, it gets none.
    const CheckReport late = check(names + "limt(x)");
    EXPECT_EQ(late.diagnostics.back().id, "unknown_function");
    // Each check has a memo of its own: a name new after those checks is ranked.
    EXPECT_EQ(check("intgrate(x)").diagnostics.front().id, "unknown_function.suggest");
}

TEST(CheckQuery, TokenPassStopsAfterAThousand) {
    std::string text;
    for (int i = 0; i < 1200; ++i) text += "zq" + std::to_string(i) + "q(1)\n";
    // Capped to 500 in the end; the pass itself must not run away.
    EXPECT_EQ(check(text).diagnostics.size(), kMaxReportDiagnostics);
}

TEST(CheckQuery, RealisticMistakes) {
    const Case cases[] = {
        {"Sin[x]^2 + Cos[x]^2", "square_bracket_call:E@0..6; square_bracket_call:E@11..17", "sin(x)|cos(x)"},
        {"Integrate[x^2, x]", "square_bracket_call:E@0..17", "integrate(x^2, x)"},
        {"D[x^3, x]", ""},
        {"x**2 + 1", "invalid_power:E@2..3", "^"},
        {"integrate x squared", "function_as_variable:E@0..9"},
        // derivative is a built-in: a function used as a value, splitting the words.
        {"what is the derivative of x squared",
         "function_as_variable:E@12..22; reads_as_words:E@0..11; reads_as_words:E@23..35"},
        {"solve for x", "function_as_variable:E@0..5"},
        {"Solve(x^2 = 4, x)", "capitalized_function:W@0..5", "solve"},
        {"intgrate(x^2, x)", "unknown_function.suggest:W@0..8", "integrate|iterate"},
        {"limt(sin(x)/x, x = 0)", "unknown_function.suggest:W@0..4", "limit|list|fit"},
        {"limit(sin(x)/x, x, 0)", "limit_point:E@0..21", "limit(sin(x)/x, x = 0)"},
        {"integrate(x^2, x, 0, 1)", "integrate_bounds:E@0..23", "integrate(x^2, x = 0..1)"},
        {"d/dx(x^3)", "derivative_notation:E@0..9; unknown_function:W@2..4", "diff(x^3, x)"},
        {"Lim x", "reads_as_words.call:E@0..5"},
        {"Sin x", "reads_as_words.call:E@0..5"},
        {"sin (x) + 1", "function_as_variable:E@0..3; space_before_call:W@3..4", ""},
        {"f(x) = x^2; f(3)", "assignment_equals:W@5..6", ":="},
    };
    run(cases);
}

/// `text` with the first fix of every finding applied, last span first.
std::string apply_fixes(std::string text, const CheckReport& report) {
    std::vector<const Fix*> chosen;
    for (const auto& d : report.diagnostics)
        if (!d.fixes.empty()) chosen.push_back(&d.fixes.front());
    std::sort(chosen.begin(), chosen.end(), [](const Fix* a, const Fix* b) { return a->span.start > b->span.start; });
    for (const Fix* f : chosen) text.replace(f->span.start, f->span.end - f->span.start, f->replacement);
    return text;
}

TEST(CheckQuery, FixesGiveQueriesThatCheckClean) {
    const struct {
        std::string_view query;
        std::string_view fixed;
    } cases[] = {
        {"Sin[x]^2 + Cos[x]^2", "sin(x)^2 + cos(x)^2"},
        {"Sqrt(2) + Exp(1)", "sqrt(2) + exp(1)"},
        {"limit(sin(x)/x, x, 0)", "limit(sin(x)/x, x = 0)"},
        {"integrate(x^2, x, 0, 1)", "integrate(x^2, x = 0..1)"},
        {"x**2 + 1", "x^2 + 1"},
        {"sin (x)", "sin(x)"},
        {"a = 2; a + 1", "a := 2; a + 1"},
        {"f(1, 2", "f(1, 2)"},
        {"lim(sin(x)/x, x = 0)", "limit(sin(x)/x, x = 0)"},
    };
    for (const auto& c : cases) {
        const std::string fixed = apply_fixes(std::string(c.query), check(c.query));
        EXPECT_EQ(fixed, c.fixed) << c.query;
        EXPECT_EQ(ids(check(fixed)), "") << fixed;
    }
}

TEST(CheckQuery, CorrectQueriesGiveNothing) {
    for (std::string_view text : {
             "integrate(x*exp(x), x)",
             "integrate(exp(-x^2), x = -inf..inf)",
             "solve(x^2 - 2 = 0, x)",
             "limit(sin(x)/x, x = 0)",
             "limit(1/x, x = 0, direction = right)",
             "diff(sin(x)^2, x)",
             "series(exp(x), x = 0, order = 5)",
             "sum(1/k^2, k = 1..inf)",
             "simplify(sin(x)^2 + cos(x)^2)",
             "f(x) := x^2 + 1; f(3)",
             "a := 5; a^2",
             "2 x + 3 y",
             "x => x^2",
             "theta + phi",
             "det([[a, b], [c, d]])",
             "solve_ode(y'(t) = y(t), y, t)",
             "piecewise(x if x > 0, -x otherwise)",
             "a = 2",
         }) {
        const CheckReport r = check(text);
        EXPECT_EQ(ids(r), "") << text;
        EXPECT_TRUE(r.ok()) << text;
    }
}

TEST(CheckQuery, SameTextSameReport) {
    const std::string text = "foo(x) + Sin[x] + lim(y) + foo(z); what is this";
    const CheckReport a = check(text);
    const CheckReport b = check(text);
    ASSERT_EQ(a.diagnostics.size(), b.diagnostics.size());
    for (std::size_t i = 0; i < a.diagnostics.size(); ++i) EXPECT_EQ(a.diagnostics[i], b.diagnostics[i]);
}

std::string repeated_until(std::string_view piece, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += piece;
    return out;
}

// Storage made ahead and mapped in by another thread while the check runs
// changes nothing in the report: texts that stay within what it holds and
// texts that outgrow it, texts that do not lex, are too deep or do not parse.
TEST(CheckStorage, SameReportWhileAnotherThreadMapsItIn) {
    const std::string texts[] = {
        "",
        "Sin[x] + limt(1/x, x = 0) + foo (y)",
        "f(x := 1",
        "\"never closed " + repeated_until("x + ", 9000),
        repeated_until("(", 1200) + "x",
        repeated_until("sin(x) + cos(2*x) + exp(-x^2) + ", 61000) + "tan(x/2)",
        // One token and far more node bytes per byte of text than the storage expects.
        repeated_until("x+", 61000) + "x",
        repeated_until("[1.5, 2, ", 30000) + "3]",
        repeated_until("long_variable_name_of_a_kind + ", 40000) + "Foo(1)",
    };
    for (const std::string& text : texts) {
        const CheckReport alone = check_query(text);
        CheckStorage storage(text);
        std::thread mapper([&] { storage.map_in(); });
        const CheckReport stored = check_query(storage);
        mapper.join();
        ASSERT_EQ(stored.diagnostics.size(), alone.diagnostics.size()) << text.substr(0, 40);
        for (std::size_t i = 0; i < alone.diagnostics.size(); ++i)
            EXPECT_EQ(stored.diagnostics[i], alone.diagnostics[i]) << text.substr(0, 40);
    }
}

TEST(IsPlainExpression, RefusesFormsWhoseCountsAreNotAsWritten) {
    const struct {
        std::string_view text;
        bool plain;
    } cases[] = {
        {"sin(x) + 1", true},
        {"[]", true},
        {"\"s\"", true},
        {"(a; b)", false},
        {"x => x", false},
        {"a -> b", false},
        {"sequence(1, 2)", false},
        {"f(release_hold)", false},
        {"x.slot_sequence()", false},
        {"((x => x)(2))", false},
        {"sequence'(x)", false},
        {"sequence'", true},
        {"{a: 1, b: 2}", true},
        {"{a: x => x}", false},
    };
    for (const auto& c : cases) {
        auto parsed = syntax::parse_query(c.text);
        ASSERT_TRUE(parsed && parsed->size() == 1) << c.text;
        EXPECT_EQ(is_plain_expression(parsed->front()), c.plain) << c.text;
    }
}

TEST(CollectNames, UnknownsAndNamesInUse) {
    auto parsed = syntax::parse_query("solve_ode(y'(t) = y(t), y, t); numeric_solve_delay_ode(eq, [u, v(t)], t)");
    ASSERT_TRUE(parsed);
    std::vector<std::string> unknowns;
    for (const auto& st : *parsed) collect_unknown_names(st, unknowns);
    EXPECT_EQ(unknowns, (std::vector<std::string>{"y", "u", "v"}));

    auto used = syntax::parse_query("blue x + g(k) + (p => p); h(q) := r; `raw` word");
    ASSERT_TRUE(used);
    NameSet names;
    for (const auto& st : *used) collect_used_names(st, names);
    // x stands as a plain factor of a juxtaposition: it may be prose.
    EXPECT_EQ(names, (NameSet{"k", "p", "h", "q", "r", "raw"}));
}

}  // namespace
}  // namespace tessarin::assist

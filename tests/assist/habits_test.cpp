/*
 * Runs query text through the parser and the habit, capitalized-name and word-run lints, then
 * compares the findings, flattened to one string, with a literal. That string fixes id, severity,
 * byte span, arguments and replacement together, and an empty string means the lint must stay
 * silent. Lints append to a vector passed through the statements of a query, so findings come out
 * in statement order. The word-run lint also needs the names used across the whole query, gathered
 * in a pass that has to finish before linting starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assist/check.hpp"
#include "assist/habits.hpp"
#include "syntax/parser.hpp"

namespace tessarin::assist {
namespace {

/// "id:severity@start..end(arg=value,...)->replacement", findings joined by "; ".
std::string describe(const std::vector<Diagnostic>& ds) {
    std::string out;
    for (const auto& d : ds) {
        if (!out.empty()) out += "; ";
        // A missing id prints as nothing, and a severity other than error prints as W, so a hint
        // would look like a warning here. Spans are byte offsets with an exclusive end: `Sin[x]`
        // has six bytes and prints as 0..6.
        out += d.id.value_or("") + (d.severity == Severity::error ? ":E@" : ":W@") + std::to_string(d.span.start) +
               ".." + std::to_string(d.span.end);
        std::string args;
        // The comma depends on whether args is still empty before this append. Arguments come out
        // in map order, which is why `lower` stands before `name` in the expected strings.
        for (const auto& [name, value] : d.args) args += (args.empty() ? "" : ",") + name + "=" + value;
        if (!args.empty()) out += "(" + args + ")";
        for (const auto& f : d.fixes) {
            out += "->" + f.replacement;
            // These four checks run for each fix rendered, so the case tables also verify that a
            // fix replaces the whole span of its finding and that its title and `text` argument
            // agree with the replacement.
            EXPECT_EQ(f.code, "use");
            EXPECT_EQ(f.title, "Use " + f.replacement);
            EXPECT_EQ(f.args.at("text"), f.replacement);
            EXPECT_EQ(f.span, d.span);
        }
    }
    return out;
}

std::vector<syntax::Expr> parse(std::string_view text) {
    auto parsed = syntax::parse_query(text);
    // A parse failure is recorded without ending the test, and the empty vector returned below
    // avoids reading a missing result. A row that expects no findings still fails this way when
    // its query doesn't parse.
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? std::move(*parsed) : std::vector<syntax::Expr>{};
}

std::string habits(std::string_view text) {
    std::vector<Diagnostic> out;
    for (const auto& st : parse(text)) lint_habits(text, st, out);
    return describe(out);
}

std::string prose(std::string_view text) {
    const auto statements = parse(text);
    // Names are collected from all statements before the first one is linted. In `rate time; rate
    // := 2` the definition comes second, yet it has to silence the run in the first statement.
    NameSet in_use;
    for (const auto& st : statements) collect_used_names(st, in_use);
    std::vector<Diagnostic> out;
    for (const auto& st : statements) lint_reads_as_words(text, st, in_use, out);
    return describe(out);
}

struct HabitCase {
    std::string_view query;
    std::string_view findings;
};

TEST(Habits, SquareBracketCalls) {
    // The span covers the call and not the statement: in `1 + Cos[2 x]` four bytes precede the
    // call and its own eight end it at 12. The space in `Sin [x]` lies inside the span but is
    // dropped from the replacement. Empty brackets, lower-case names, unknown names and backquoted
    // names are left alone.
    const HabitCase cases[] = {
        {"Sin[x]", "square_bracket_call:E@0..6(lower=sin,name=Sin)->sin(x)"},
        {"Sin[x, y]", "square_bracket_call:E@0..9(lower=sin,name=Sin)->sin(x, y)"},
        {"1 + Cos[2 x]", "square_bracket_call:E@4..12(lower=cos,name=Cos)->cos(2 x)"},
        {"Sin [x]", "square_bracket_call:E@0..7(lower=sin,name=Sin)->sin(x)"},
        {"Sin[]", ""},
        {"sin[x]", ""},
        {"Foo[x]", ""},
        {"`Sin`[x]", ""},
        // Keywords, constants and value words have no call to offer.
        {"If[x]", ""},
        {"True[1]", ""},
        {"Pi[2]", ""},
        {"Real[x]", ""},
        {"Infinity[2]", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(habits(c.query), c.findings) << c.query;
}

TEST(Habits, LimitAndIntegrationBounds) {
    // The fix joins the variable and what follows it: `x, 0` becomes `x = 0`, and `x, 0, 1`
    // becomes `x = 0..1`. It needs a free variable in second place, so `pi` and `e` give no
    // finding, and neither does a point that is a list or an equation. When both bounds are plain
    // names the finding drops to a warning under its own id, while `a, pi` stays an error because
    // `pi` is a constant.
    const HabitCase cases[] = {
        {"limit(f, x, 0)", "limit_point:E@0..14->limit(f, x = 0)"},
        {"limit(f, x, 0, direction = left)", "limit_point:E@0..32->limit(f, x = 0, direction = left)"},
        {"limit(sin(x)/x, x, 0)", "limit_point:E@0..21->limit(sin(x)/x, x = 0)"},
        {"limit(f, x = 0)", ""},
        {"limit(f, pi, 0)", ""},
        {"limit(f, x, [0])", ""},
        {"limit(f, x, y = 0)", ""},
        {"limit(f, x, 0, 1)", ""},  // only keywords may follow the point
        {"integrate(f, x, 0, 1)", "integrate_bounds:E@0..21->integrate(f, x = 0..1)"},
        {"integrate(f, x, a, b)", "integrate_bounds.names:W@0..21->integrate(f, x = a..b)"},
        {"integrate(f, x, a, pi)", "integrate_bounds:E@0..22->integrate(f, x = a..pi)"},
        {"integrate(f, x, 0..1, 2)", ""},
        {"integrate(f, x, 0)", ""},
        {"integrate(f, e, 0, 1)", ""},
        {"integrate(f, x, 0, method = risch)", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(habits(c.query), c.findings) << c.query;
}

TEST(Habits, DerivativeWrittenAsQuotient) {
    // A bare `dy/dx` is only a warning, since it is also a valid quotient of two names, while
    // `d/dx` followed by an operand is an error. In `a*dy/dx` the finding starts at byte 2,
    // leaving the factor `a*` out. `d/dx` alone has nothing to differentiate, and `d/dx(x, y)` has
    // two candidates, so both stay silent.
    const HabitCase cases[] = {
        {"dy/dx", "derivative_notation:W@0..5(text=dy/dx)->diff(y, x)"},
        {"d/dx(x^2)", "derivative_notation:E@0..9(text=d/dx(x^2))->diff(x^2, x)"},
        {"d/dx x^2", "derivative_notation:E@0..8(text=d/dx x^2)->diff(x^2, x)"},
        {"d/dx sin(x)", "derivative_notation:E@0..11(text=d/dx sin(x))->diff(sin(x), x)"},
        {"d/dxy x y", "derivative_notation:E@0..9(text=d/dxy x y)->diff(x y, xy)"},
        {"a*dy/dx", "derivative_notation:W@2..7(text=dy/dx)->diff(y, x)"},
        {"dy/dx + dz/dt",
         "derivative_notation:W@0..5(text=dy/dx)->diff(y, x); "
         "derivative_notation:W@8..13(text=dz/dt)->diff(z, t)"},
        {"d/dx", ""},
        {"dyy/dx", ""},
        {"dy*dx", ""},
        {"d/dx(x, y)", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(habits(c.query), c.findings) << c.query;
}

TEST(Habits, NestedFormsAreFoundInsideOtherNodes) {
    // The walk has to reach both sides of an equation that is itself an argument. `solve(` takes
    // six bytes, so the first finding is 6..12, and after ` = ` the second starts at 15; they are
    // expected in text order.
    EXPECT_EQ(habits("solve(Sin[x] = limit(f, x, 0), x)"),
              "square_bracket_call:E@6..12(lower=sin,name=Sin)->sin(x); limit_point:E@15..29->limit(f, x = 0)");
}

TEST(CapitalizedName, OnlyBuiltInFunctions) {
    const auto token = [](std::string_view name) {
        syntax::Token t;
        t.kind = syntax::TokenKind::Name;
        t.text = std::string(name);
        // A start other than zero shows that the span is taken from the token and not counted from
        // the beginning of the name: `Sqrt` at 3 gives 3..7.
        t.start = 3;
        t.end = 3 + name.size();
        return t;
    };
    const auto lint = [&](std::string_view name) {
        auto d = lint_capitalized_name(name, token(name));
        return d ? describe({*d}) : std::string();
    };
    EXPECT_EQ(lint("Sqrt"), "capitalized_function:W@3..7(lower=sqrt,name=Sqrt)->sqrt");
    // The whole name is lower-cased, not just its first letter. The replacement is the bare name,
    // because the token covers no brackets.
    EXPECT_EQ(lint("LIMIT"), "capitalized_function:W@3..8(lower=limit,name=LIMIT)->limit");
    EXPECT_EQ(lint("Ln"), "capitalized_function:W@3..5(lower=ln,name=Ln)->ln");
    // Lower-case already, or no built-in function in lower case.
    for (std::string_view name : {"sqrt", "Foo", "If", "True", "Pi", "Infinity", "Real", "Otherwise"})
        EXPECT_EQ(lint(name), "") << name;
    const auto d = lint_capitalized_name("Sqrt", token("Sqrt"));
    // Stops the test here if there is no finding, since the next lines dereference it.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->message, "`Sqrt` is not a builtin function; `sqrt` is.");
    EXPECT_EQ(d->hint, "Function names are lowercase.");
}

TEST(ReadsAsWords, WordRuns) {
    // A run needs at least two real words, so `blue x` and the single letters of `x y z` pass. In
    // `a b c + blue green` just the second run is reported, from byte 8 to 18. Backquoting marks a
    // name as deliberate and breaks up the run.
    const HabitCase cases[] = {
        {"what is the value of x", "reads_as_words:E@0..22(text=what is the value of x)"},
        {"find the roots of x", "reads_as_words:E@0..8(text=find the)"},
        {"x y z", ""},
        {"blue x", ""},
        {"alpha beta", ""},  // Greek letters are mathematics
        {"x1 y2 z3", ""},    // digits: not words
        {"a b c + blue green", "reads_as_words:E@8..18(text=blue green)"},
        {"`what` `is` this", ""},
        // A name the query uses elsewhere is mathematics, not prose.
        {"rate time; rate := 2", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(prose(c.query), c.findings) << c.query;
}

TEST(ReadsAsWords, CallWrittenWithoutParentheses) {
    // The finding covers the name and the run after it, so `Cos x y` spans seven bytes. It carries
    // usage text in `call` but no fix, hence no `->` in these strings. Aliases lead to the usage
    // of the main name, as `lim` does to `limit`. In `x Sin` nothing follows the function name, so
    // there is no call to suggest.
    const HabitCase cases[] = {
        // sin has no argument-count row, so no usage line: the name and "(...)".
        {"Sin x", "reads_as_words.call:E@0..5(call=sin(...),text=Sin x)"},
        {"lim x", "reads_as_words.call:E@0..5(call=limit(f, x = a),text=lim x)"},
        {"Int x", "reads_as_words.call:E@0..5(call=integrate(f, x),text=Int x)"},
        {"Limit x", "reads_as_words.call:E@0..7(call=limit(f, x = a),text=Limit x)"},
        {"Tg x", "reads_as_words.call:E@0..4(call=tan(...),text=Tg x)"},  // a foreign spelling
        {"Cos x y", "reads_as_words.call:E@0..7(call=cos(...),text=Cos x y)"},
        {"x Sin", ""},
        {"Foo x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(prose(c.query), c.findings) << c.query;
}

TEST(ReadsAsWords, LongRunIsQuotedAtAWordBoundary) {
    // The span still covers all 60 bytes and only the quoted text is shortened. The first 40 bytes
    // end in the space after `curve`, so the cut falls on that space and the word survives whole.
    EXPECT_EQ(prose("please compute the area under the curve between these points"),
              "reads_as_words:E@0..60(text=please compute the area under the curve \u2026)");
}

TEST(WordExcerpt, CutsAtWordBoundaries) {
    const std::string forty(40, 'a');
    struct Excerpt {
        std::string text;
        std::uint64_t start, end;
        std::string expected;
    };
    // Up to 40 bytes are returned unchanged; longer text is cut at the last space within the first
    // 40 and gets an ellipsis. With 30 letters, three spaces and 20 more letters, all three spaces
    // are trimmed away. A space at byte 0 would leave nothing, so that row is cut at 40 instead.
    // In the row with 39 letters and a two-byte character, byte 40 falls inside the character, so
    // the cut moves back to 39.
    const Excerpt cases[] = {
        {"short text", 0, 10, "short text"},
        {"short text", 6, 10, "text"},
        {forty, 0, 40, forty},
        {forty + "b", 0, 41, forty + " \u2026"},                       // no space: cut at byte 40
        {" " + forty, 0, 41, " " + std::string(39, 'a') + " \u2026"},  // a space only at byte 0
        {std::string(30, 'a') + "   " + std::string(20, 'b'), 0, 53, std::string(30, 'a') + " \u2026"},
        {std::string(39, 'a') + "\u00e9b", 0, 42, std::string(39, 'a') + " \u2026"},  // boundary below 40
        {"\u00e9x", 1, 3, ""},                                                        // not on a boundary
        {"abc", 2, 9, ""},                                                            // past the end
    };
    for (const auto& c : cases) EXPECT_EQ(word_excerpt(c.text, c.start, c.end), c.expected) << c.text;
}

TEST(GreekLetterNames, FiftyFourExactNames) {
    // Matching is by exact case: `Omega` is accepted but `ALPHA` is not, and `varepsilon` loses
    // its status when capitalized.
    for (std::string_view name : {"alpha", "varepsilon", "omicron", "varsigma", "Omega", "Omicron", "Upsilon"})
        EXPECT_TRUE(is_greek_letter_name(name)) << name;
    for (std::string_view name : {"Varepsilon", "ALPHA", "Varpi", "digamma", ""})
        EXPECT_FALSE(is_greek_letter_name(name)) << name;
}

}  // namespace
}  // namespace tessarin::assist

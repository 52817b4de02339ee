/*
 * Checks how parsed expressions are drawn as text, by comparing whole pictures rather than the
 * parts of a box. Most tests are tables: a query is parsed, laid out as a whole statement stacked,
 * on one line or both, and its rows, baseline row and, where given, its class letters are compared
 * with the entry. The later tests go below that path: they read the break marks on spans, call the
 * big-operator layout directly with a sign of their own, and try the script helpers on single
 * boxes. No state is shared between the tests, so their order is free.
 */
#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "src/ui/math/scripts.hpp"
#include "tests/src/math_picture.hpp"

namespace tessarin::ui::math {
namespace {

using testing::Picture;
using testing::picture;
using testing::picture_of;

using Mode = testing::LayoutMode;
using Case = testing::LayoutCase;

void run(std::span<const Case> cases) { testing::expect_pictures(cases); }

// An entry marked B is laid out twice and must give the same rows and baseline both times, so it
// also states that stacking changes nothing for that query.
constexpr auto B = Mode::both;
constexpr auto S = Mode::stacked;
constexpr auto L = Mode::line;

// Parentheses round a single name, number or call vanish however many there are, and a sum keeps
// exactly one pair: ((a+b)) gives (a + b). The empty pair and the tuple keep theirs, because there
// the parentheses are the value's own notation.
TEST(MathLayout, ExplicitParenthesesCollapse) {
    const Case cases[] = {
        {"(x)", B, "x", 0, "n"},  {"((x))", B, "x"},
        {"(2)", B, "2", 0, "N"},  {"(f(x))", B, "f(x)", 0, "Fpnp"},
        {"((a))", B, "a"},        {"((a+b))", B, "(a + b)", 0, "pnooonp"},
        {"()", B, "()", 0, "pp"}, {"((a, b))", B, "(a, b)", 0, "pnppnp"},
        {"(a, b)", B, "(a, b)"},
    };
    run(cases);
}

// Class strings hold one letter per display column, so 3.25 needs NNNN, and a dot marks a column
// without a class, as in the back-quoted sum. The rectangular nested list is checked on one line
// only, since stacked mode draws it as a matrix; the ragged one stays a list in both modes. In the
// list holding a quotient, the comma and the 1 sit on baseline row 1, level with the bar.
TEST(MathLayout, LiteralsAndPlainForms) {
    const Case cases[] = {
        {"42", B, "42", 0, "NN"},
        {"3.25", B, "3.25", 0, "NNNN"},
        {"\"ab\"", B, "\"ab\"", 0, "SSSS"},
        {"[1, 2]", B, "[1, 2]", 0, "pNppNp"},
        {"[]", B, "[]", 0, "pp"},
        {"[[1, 2], [3, 4]]", L, "[[1, 2], [3, 4]]"},
        {"[[1, 2], [3]]", B, "[[1, 2], [3]]"},
        {"[(x+1)/2, 1]", S, "⎡ x + 1    ⎤\n⎢───────, 1⎥\n⎣   2      ⎦", 1},
        {"(a; b)", B, "(a; b)", 0, "pnppnp"},
        {"{a: 1, b: 2}", B, "{a: 1, b: 2}", 0, "pappNppappNp"},
        {"f(x, y)", B, "f(x, y)", 0, "Fpnppnp"},
        {"`sum`(x)", B, "sum(x)", 0, "...pnp"},
        {"f'(x)", B, "f'(x)", 0, "Fppnp"},
        {"f''", B, "f''", 0, "Fpp"},
        {"(x => x^2)(3)", B, "(x ↦ x²)(3)"},
        {"x.sqrt()", B, "x.sqrt()", 0, "npFFFFpp"},
        {"(a+b).expand()", B, "(a + b).expand()"},
        {"v[1, 2]", B, "v[1, 2]", 0, "npNppNp"},
        {"n!", B, "n!", 0, "no"},
        {"(2n)!!", B, "(2n)!!"},
        {"(a+b)!", B, "(a + b)!"},
        {"(a+b)'", B, "(a + b)'"},
        {"not x", B, "not x", 0, "kkkkn"},
        {"not (a and b)", B, "not (a and b)"},
        {"a and b or c", B, "a and b or c"},
        {"a..b", B, "a..b", 0, "noon"},
        {"x -> 0", B, "x → 0", 0, "noooN"},
        {"x => x^2", B, "x ↦ x²"},
        {"(x, y) => x*y", B, "(x, y) ↦ x·y"},
        {"f(x) := x^2 + 1", B, "f(x) := x² + 1"},
        {"piecewise(x if x > 0, -x otherwise)", B, "piecewise(x if x > 0, −x otherwise)"},
        {"series(exp(x), x = 0, order = 5)", B, "series(eˣ, x = 0, order = 5)"},
    };
    run(cases);
}

// The dot is dropped only where the factors still read apart: 2*x gives 2x, but 2*3 keeps its dot,
// as 23 would be another number, and so does x*2. Written juxtapositions get no dot either, so
// (2)(3) needs the space in "2 3". A parenthesis or a call after an explicit star keeps the dot,
// while 2(a+b) stays as typed.
TEST(MathLayout, JuxtapositionsAndProducts) {
    const Case cases[] = {
        {"2x", B, "2x", 0, "Nn"},
        {"2*x", B, "2x", 0, "Nn"},
        {"2*x*y", B, "2xy"},
        {"2*x*(y+1)", B, "2x·(y + 1)"},
        {"x*2", B, "x·2", 0, "noN"},
        {"2*3", B, "2·3"},
        {"2.5*x", B, "2.5x"},
        {"2*x^2", B, "2x²", 0, "NnN"},
        {"2*(x)^2", B, "2x²"},
        {"2*(x)^2*sin(y)", B, "2·x²·sin(y)"},
        {"2*x^2*sin(y)", B, "2x²·sin(y)"},
        {"2*x*y_1", B, "2x·y₁"},
        {"2*sin(x)", B, "2·sin(x)"},
        {"2*(x+1)", B, "2·(x + 1)"},
        {"3*x^2*y", B, "3x²y"},
        {"2*x*y^2", B, "2xy²"},
        {"2*(-x)", B, "2·(−x)"},
        {"x % 3", B, "x mod 3", 0, "nkkkkkN"},
        {"2 (3)", B, "2 3"},
        {"(2)(3)", B, "2 3"},
        {"(x)(y)", B, "xy"},
        {"x y", B, "x y", 0, "n.n"},
        {"(a+b)(c-d)", B, "(a + b)(c − d)"},
        {"2(a+b)", B, "2(a + b)"},
        {"2 x (-y)", B, "2x (−y)"},
    };
    run(cases);
}

// A stacked bar is two columns wider than the wider part: x + 1 takes 5, so the bar takes 7 and
// the 2 is centred under it. The baseline is the bar's row, which is why "1 + " lines up with it.
// Simple quotients such as x/2 stay flat even in stacked mode, and in x/y/z only the outer one is
// stacked. One-line mode has to bring back the parentheses that the bar made needless.
TEST(MathLayout, Quotients) {
    const Case cases[] = {
        {"x/2", B, "x/2", 0, "noN"},
        {"1/x^2", B, "1/x²"},
        {"(x+1)/2", S, " x + 1 \n───────\n   2   ", 1, ".noooN.\nppppppp\n...N..."},
        {"(x+1)/2", L, "(x + 1)/2"},
        {"a/b*c", B, "a/b·c"},
        {"a/(2*b)", S, " a  \n────\n 2b ", 1},
        {"a/(2*b)", L, "a/(2b)"},
        {"-x/2", S, "−x/2"},
        {"x/y/z", S, " x/y \n─────\n  z  ", 1},
        {"x/y/z", L, "x/y/z"},
        {"1 + (x+1)/2", S, "     x + 1 \n1 + ───────\n       2   ", 1},
        {"((a+b)/2)^2", S, "⎛ a + b ⎞ \n⎜───────⎟²\n⎝   2   ⎠ ", 1},
    };
    run(cases);
}

// Parentheses that carry meaning must survive: a = b = c is one chain, whereas (a = b) = c
// compares a comparison, so the two pictures differ. A negative term after a plus is wrapped, but
// a leading one is not.
TEST(MathLayout, SumsAndComparisons) {
    const Case cases[] = {
        {"a - b", B, "a − b", 0, "nooon"},
        {"a + -b", B, "a + (−b)"},
        {"-x", B, "−x", 0, "on"},
        {"-(a+b)", B, "−(a + b)"},
        {"-x + y", B, "−x + y"},
        {"a + (b = c)", B, "a + (b = c)"},
        {"a = b = c", B, "a = b = c"},
        {"x in S", B, "x ∈ S", 0, "nooon"},
        {"a != b", B, "a ≠ b"},
        {"0 < x <= 1", B, "0 < x ≤ 1"},
        {"a >= b", B, "a ≥ b"},
        {"(a = b) = c", B, "(a = b) = c"},
    };
    run(cases);
}

// A tail after a single underscore becomes a subscript only if each of its characters has a
// subscript form: max does, b does not, so x_b stays as typed. Names with two underscores are also
// left alone. Constants and Greek names match by exact case, and back quotes turn the lookup off,
// so `pi` remains plain text.
TEST(MathLayout, Names) {
    const Case cases[] = {
        {"x_1", B, "x₁", 0, "nn"},     {"x_12", B, "x₁₂"},
        {"alpha_0", B, "α₀"},          {"x_max", B, "xₘₐₓ"},
        {"x_", B, "x", 0, "n"},        {"x__1", B, "x__1"},
        {"x_b", B, "x_b", 0, "nnn"},   {"x_1_2", B, "x_1_2"},
        {"pi", B, "π", 0, "K"},        {"`pi`", B, "pi", 0, ".."},
        {"inf", B, "∞", 0, "K"},       {"infinity", B, "∞", 0, "K"},
        {"neg_inf", B, "−∞", 0, "KK"}, {"Inf", B, "Inf"},
        {"Infinity", B, "Infinity"},   {"NEG_INF", B, "NEG_INF"},
        {"Alpha", B, "Alpha"},         {"omicron", B, "omicron"},
        {"Upsilon", B, "Upsilon"},     {"theta + Omega", B, "θ + Ω"},
    };
    run(cases);
}

// An exponent is raised only when the whole of it has superscript forms; otherwise it follows a
// caret, bare for a short name like abc and in parentheses for abcd. A raised exponent moves onto
// the name of a known one-argument function, sin²(x), but not for f, for two arguments or for a
// back-quoted name. The chain x^2^3 groups from the right, hence x^(2³).
TEST(MathLayout, Powers) {
    const Case cases[] = {
        {"x^2", B, "x²", 0, "nN"},
        {"x^(2)", B, "x²"},
        {"x^((2))", B, "x²"},
        {"x^(-2)", B, "x⁻²", 0, "noN"},
        {"x^10", B, "x¹⁰"},
        {"x^-1", B, "x⁻¹"},
        {"e^x", B, "eˣ", 0, "Kn"},
        {"e^-x", B, "e⁻ˣ"},
        {"x^(n+1)", B, "xⁿ⁺¹"},
        {"(a+b)^2", B, "(a + b)²"},
        {"x^2^3", B, "x^(2³)"},
        {"x^abc", B, "x^abc", 0, "nonnn"},
        {"x^abcd", B, "x^(abcd)"},
        {"2^k", B, "2^k"},
        {"x^alpha", B, "x^α"},
        {"x^y_1", B, "x^y₁"},
        {"e^(i*pi)", B, "e^(i·π)"},
        {"x^(2/3)", B, "x^(2/3)"},
        {"x^(1.0/2)", B, "x^(1.0/2)"},
        {"sin(x)^2", B, "sin²(x)", 0, "FFFNpnp"},
        {"ln(x)^3", B, "ln³(x)"},
        {"sin(x, y)^2", B, "sin(x, y)²"},
        {"sin(x)^k", B, "sin(x)^k"},
        {"f(x)^2", B, "f(x)²"},
        {"`sin`(x)^2", B, "sin(x)²", 0, "...pnpN"},
        {"x^f(x)", B, "x^(f(x))"},
        {"x^(a/(b+c))", S, "  ⎛   a   ⎞\nx^⎜───────⎟\n  ⎝ b + c ⎠", 1},
        {"x^(a/(b+c))", L, "x^(a/(b + c))"},
    };
    run(cases);
}

// Exponents of the form 1/n become roots: 2, 3 and 4 have signs of their own, and other indices
// are written as superscripts before √. An index without a superscript form, such as k, leaves the
// power as it was.
TEST(MathLayout, Roots) {
    const Case cases[] = {
        {"√(x+1)", B, "√(x + 1)", 0, "kpnoooNp"},
        {"(x+1)^(1/2)", B, "√(x + 1)"},
        {"√x_1", B, "√x₁"},
        {"√2", B, "√2"},
        {"√(2x)", B, "√(2x)"},
        {"x^(1/2)", B, "√x"},
        {"x^(1/3)", B, "∛x"},
        {"x^(1/4)", B, "∜x"},
        {"x^(1/5)", B, "⁵√x", 0, "kkn"},
        {"x^(1/12)", B, "¹²√x"},
        {"x^(1/n)", B, "ⁿ√x"},
        {"(2*x)^(1/n)", B, "ⁿ√(2x)"},
        {"x^(1/k)", B, "x^(1/k)", 0, "nopNonp"},
        {"(x+1)^(1/(a+b))", B, "(x + 1)^(1/(a + b))"},
        {"√((x+1)/2)", S, " ⎛ x + 1 ⎞\n√⎜───────⎟\n ⎝   2   ⎠", 1},
    };
    run(cases);
}

// Break marks belong to the outermost operation alone: x = a + b may break before the equals sign
// but not before the plus. A product without dots, like 2xy, has no sign to break at.
TEST(MathLayout, BreakPointsOnlyOnTheOutermostOperation) {
    const struct {
        std::string_view query;
        std::string_view breaks;
    } cases[] = {
        {"a + b - c", " + | − "}, {"a*b*c", "·|·"}, {"a < b <= c", " < | ≤ "},
        {"(a + b)", ""},          {"f(a + b)", ""}, {"-(a + b)", ""},
        {"x = a + b", " = "},     {"2*x*y", ""},    {"a/b + c", " + "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picture_of(c.query, false).breaks, c.breaks) << c.query;
        EXPECT_EQ(picture_of(c.query, true).breaks, c.breaks) << c.query;
        auto parsed = syntax::parse_query(c.query);
        ASSERT_TRUE(parsed) << c.query;
        // The same tree laid out with the last argument false must carry no break marks at all,
        // which shows that they depend on that argument and not on the expression.
        EXPECT_EQ(picture(layout_node(MathContext{false}, parsed->front(), false)).breaks, "") << c.query;
    }
}

/// The big operator of a call such as sum(body, bounds...), or "none".
Picture big_operator(std::string_view call, bool stacked, std::string_view sign) {
    // Failures come back as text in the rows, so a query that goes wrong shows up as a readable
    // mismatch in the table.
    auto only = [](std::string rows) {
        Picture p;
        p.rows = std::move(rows);
        return p;
    };
    auto parsed = syntax::parse_query(call);
    if (!parsed) return only("does not parse");
    const auto* c = parsed->front().as<syntax::node::Call>();
    if (!c || c->args.empty()) return only("not a call");
    const Nodes args = nodes(c->args);
    // The first argument is the body and the rest are bounds. The sign comes from the table, so
    // the name of the called function plays no part here.
    auto box = layout_big_operator(MathContext{stacked}, sign, args.front(), args.subspan(1));
    if (!box) return only("none");
    return picture(*box);
}

// Each bound gets its own sign, in the order written. An upper bound adds a row above the sign and
// moves the baseline from 0 to 1. On one line an upper bound without a superscript form falls back
// to ^(b). A bound must be a bare name or a name set equal to a value or range; a number, a
// parenthesised bound or k < n gives "none".
TEST(MathBigOperator, BoundsOverAndUnderOrAsScripts) {
    const struct {
        std::string_view call;
        std::string_view sign;
        Mode mode;
        std::string_view rows;
        std::size_t baseline = 0;
        std::string_view classes = "";
    } cases[] = {
        {"sum(k^2, k = 1..n)", "∑", S, "  n     \n  ∑   k²\nk = 1   ", 1, "..n.....\n..k...nN\nnoooN..."},
        {"sum(k^2, k = 1..n)", "∑", L, "∑ₖ₌₁ⁿ k²", 0, "knoNn.nN"},
        {"product(f, k = a..b)", "∏", L, "∏ₖ₌ₐ^(b) f"},
        {"product(f, k = a..b)", "∏", S, "  b    \n  ∏   f\nk = a  ", 1},
        {"sum(f, k)", "∑", S, "∑ f\nk  "},
        {"sum(f, k)", "∑", L, "∑ₖ f"},
        {"sum(f, k = 0)", "∑", S, "  ∑   f\nk = 0  "},
        {"sum(f, k = 0)", "∑", L, "∑ₖ₌₀ f"},
        {"sum(f, j, k)", "∑", S, "∑∑ f\njk  "},
        {"sum(f, j, k)", "∑", L, "∑ⱼ∑ₖ f"},
        {"sum(a + b, k = (1)..(n))", "∑", L, "∑ₖ₌₁ⁿ (a + b)"},
        {"sum(x_k, k = 1..N)", "∑", L, "∑ₖ₌₁^(N) xₖ"},
        {"sum(f, k = 1..n + 1)", "∑", S, "n + 1  \n  ∑   f\nk = 1  ", 1},
        {"sum(f)", "∑", B, "none"},
        {"sum(f, 3)", "∑", B, "none"},
        {"sum(f, (k = 1..n))", "∑", B, "none"},
        {"sum(f, k < n)", "∑", B, "none"},
        {"sum(f, k = 1, 2)", "∑", B, "none"},
    };
    for (const auto& c : cases) {
        for (bool stacked : {true, false}) {
            if ((c.mode == Mode::stacked && !stacked) || (c.mode == Mode::line && stacked)) continue;
            const Picture p = big_operator(c.call, stacked, c.sign);
            EXPECT_EQ(p.rows, c.rows) << c.call << (stacked ? " (stacked)" : " (one line)");
            EXPECT_EQ(p.baseline, c.baseline) << c.call;
            if (!c.classes.empty()) {
                EXPECT_EQ(p.classes, c.classes) << c.call;
            }
        }
    }
}

TEST(MathScripts, ScriptTextAndAttachedScripts) {
    auto laid = [](std::string_view q) {
        auto parsed = syntax::parse_query(q);
        // A lambda that returns a value can't use ASSERT_TRUE, so a failed parse is recorded here
        // and an empty box is returned instead.
        EXPECT_TRUE(parsed) << q;
        return parsed ? layout_node(MathContext{false}, parsed->front()) : MathBox{};
    };
    auto scripted = [](const MathBox& box, bool superscript) {
        auto out = script_text(box, superscript);
        // Rows and classes are joined by a slash, so one comparison covers both.
        return out ? picture(*out).rows + "/" + picture(*out).classes : "none";
    };
    // The spaces round the operator are dropped in a script: five columns become three, with the
    // classes noN.
    EXPECT_EQ(scripted(laid("n + 1"), true), "ⁿ⁺¹/noN");
    EXPECT_EQ(scripted(laid("-x"), true), "⁻ˣ/on");
    EXPECT_EQ(scripted(laid("k = 1"), false), "ₖ₌₁/noN");
    EXPECT_EQ(scripted(laid("x^2"), true), "none");  // ² has no superscript form of its own
    EXPECT_EQ(scripted(laid("y"), true), "none");
    EXPECT_EQ(scripted(fraction(laid("1"), laid("2")), true), "none");
    // An empty box does have a script form, the empty one, so the result is a lone slash and not
    // "none".
    EXPECT_EQ(scripted(text_box("", std::nullopt), true), "/");

    const auto sign = [] { return text_box("∑", assist::TokenClass::Keyword); };
    // Scripts without raised or lowered forms are attached as ^(N) and _(b), and either side may
    // be absent.
    EXPECT_EQ(picture(attach_scripts(sign(), laid("k"), laid("N"))).rows, "∑ₖ^(N)");
    EXPECT_EQ(picture(attach_scripts(sign(), laid("b"), std::nullopt)).rows, "∑_(b)");
    EXPECT_EQ(picture(attach_scripts(sign(), std::nullopt, laid("2"))).rows, "∑²");
}

}  // namespace
}  // namespace tessarin::ui::math

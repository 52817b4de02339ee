// The notations of particular calls and of matrices, as whole pictures; a
// declined notation shows as the plain call or list form.

#include <gtest/gtest.h>

#include <span>
#include <string_view>

#include "src/ui/math/notation.hpp"
#include "tests/src/math_picture.hpp"

namespace tessarin::ui::math {
namespace {

constexpr auto Both = testing::LayoutMode::both;
constexpr auto Stacked = testing::LayoutMode::stacked;
constexpr auto Line = testing::LayoutMode::line;

// Names match exactly, so ceiling and Exp stay plain calls. The argument of exp is raised when it
// has superscript forms and otherwise goes in parentheses after a caret: y gives e^(y). Around a
// stacked quotient the bars or parentheses grow to its three rows, and the baseline stays on the
// quotient's bar.
TEST(MathNotation, OneArgumentFunctions) {
    const testing::LayoutCase cases[] = {
        {"exp(x)", Both, "eˣ", 0, "Kn"},
        {"exp(x + 1)", Both, "eˣ⁺¹", 0, "KnoN"},
        {"exp((x))", Both, "eˣ"},
        {"exp(y)", Both, "e^(y)", 0, "Kopnp"},
        {"exp((a + 1)/2)", Stacked, "  ⎛ a + 1 ⎞\ne^⎜───────⎟\n  ⎝   2   ⎠", 1},
        {"abs(x)", Both, "|x|", 0, "pnp"},
        {"abs((a + 1)/2)", Stacked, "  a + 1  \n|───────|\n    2    ", 1},
        {"floor(x/2)", Line, "⌊x/2⌋", 0, "pnoNp"},
        {"ceil(x)", Both, "⌈x⌉", 0, "pnp"},
        {"ceiling(x)", Both, "ceiling(x)"},
        {"sqrt(x + 1)", Both, "√(x + 1)", 0, "kpnoooNp"},
        {"Exp(x)", Both, "Exp(x)"},
    };
    testing::expect_pictures(cases);
}

// A wrong number of arguments must leave the call visible instead of dropping one: sqrt(x, 3) is
// not drawn as a root of x. The back-quoted exp has the right count and still declines. The last
// entry declines for its mode, as the column form of binomial needs two rows.
TEST(MathNotation, ArgumentCountsThatDecline) {
    const testing::LayoutCase cases[] = {
        {"exp()", Both, "exp()"},
        {"exp(x, y)", Both, "exp(x, y)"},
        {"abs()", Both, "abs()"},
        {"abs(x, y)", Both, "abs(x, y)"},
        {"floor(x, 2)", Both, "floor(x, 2)"},
        {"ceil()", Both, "ceil()"},
        {"sqrt(x, 3)", Both, "sqrt(x, 3)"},
        {"`exp`(x)", Both, "exp(x)", 0, "...pnp"},
        {"binomial(n)", Both, "binomial(n)"},
        {"binomial(n, k, j)", Both, "binomial(n, k, j)"},
        {"binomial(n, k)", Line, "binomial(n, k)"},
    };
    testing::expect_pictures(cases);
}

// The numeric_ names share the sign of their plain counterparts. Bounds that the big operator
// refuses, or none at all, bring back the call as written.
TEST(MathNotation, BigOperatorsByName) {
    const testing::LayoutCase cases[] = {
        {"sum(f, k)", Line, "∑ₖ f"},
        {"numeric_sum(f, k = 0)", Line, "∑ₖ₌₀ f"},
        {"product(f, k = 1..n)", Line, "∏ₖ₌₁ⁿ f"},
        {"numeric_product(f, k)", Stacked, "∏ f\nk  "},
        {"sum(f)", Both, "sum(f)"},
        {"product(f, 3)", Both, "product(f, 3)"},
    };
    testing::expect_pictures(cases);
}

// Both entries are centred to the wider one, so k sits in the middle of the five columns of n + 1.
// The baseline is the upper row.
TEST(MathNotation, BinomialIsAColumnInTallParentheses) {
    const testing::LayoutCase cases[] = {
        {"binomial(n, k)", Stacked, "⎛n⎞\n⎝k⎠", 0, "pnp\npnp"},
        {"binomial(n + 1, (k))", Stacked, "⎛n + 1⎞\n⎝  k  ⎠", 0},
    };
    testing::expect_pictures(cases);
}

// The target must be a name on the left of a single = or ->, and a third argument is accepted only
// as direction = left or right. The direction becomes a raised sign after the point, so a negative
// point is wrapped first: (−1)⁻. Stacked, x→0⁻ takes four columns and lim only three, which
// explains the extra space before f.
TEST(MathNotation, Limits) {
    const testing::LayoutCase cases[] = {
        {"limit(f, x = 0)", Line, "lim_(x→0) f", 0, "kkkopnoNp.n"},
        {"limit(f, x = 0)", Stacked, "lim f\nx→0  ", 0, "kkk.n\nnoN.."},
        {"limit(f, (x = 0))", Line, "lim_(x→0) f"},
        {"limit(f, x -> a)", Line, "lim_(x→a) f"},
        {"limit(f, x -> 0, direction = left)", Stacked, "lim  f\nx→0⁻  ", 0},
        {"limit(f, x = 1, direction = right)", Line, "lim_(x→1⁺) f"},
        {"limit(f, x = -1, direction = left)", Line, "lim_(x→(−1)⁻) f"},
        {"limit(f, x = (2), direction = left)", Line, "lim_(x→2⁻) f"},
        {"limit(x + 1, x = 0)", Line, "lim_(x→0) (x + 1)"},
        {"limit(2x, x = 0)", Line, "lim_(x→0) 2x"},
        {"limit(f, x)", Both, "limit(f, x)"},
        {"limit(f, x < 0)", Both, "limit(f, x < 0)"},
        {"limit(f, x = 0 = y)", Both, "limit(f, x = 0 = y)"},
        {"limit(f, 2 = x)", Both, "limit(f, 2 = x)"},
        {"limit(f, (x = 0, y = 0))", Both, "limit(f, (x = 0, y = 0))"},
        {"limit(f, x = 0, direction = up)", Both, "limit(f, x = 0, direction = up)"},
        {"limit(f, x = 0, side = left)", Both, "limit(f, x = 0, side = left)"},
        {"limit(f, x = 0, left)", Both, "limit(f, x = 0, left)"},
        {"limit(f)", Both, "limit(f)"},
    };
    testing::expect_pictures(cases);
}

// A number after a variable is the order for that variable, and neighbouring repeats are merged:
// x, 1, x gives dx². Repeats that are apart stay apart, as in ∂x ∂y ∂x. A second distinct variable
// turns d into ∂, and the raised total is the sum of the orders, 1 + 2 = 3 for x, y, 2. Zero,
// negative and fractional orders decline, as does a variable in parentheses.
TEST(MathNotation, Derivatives) {
    // The long numbers probe the 64-bit limit: 18446744073709551615 is the largest value that
    // fits, so one more declines, whether written outright or reached by adding. The last entry
    // adds two halves to exactly that limit and must still be drawn.
    const testing::LayoutCase cases[] = {
        {"diff(f, x)", Line, "d/dx f", 0, "kokn.n"},
        {"diff(f, x, 2)", Line, "d²/dx² f", 0, "k.okn..n"},
        {"diff(f, x, x)", Line, "d²/dx² f"},
        {"diff(f, x, 1, x)", Line, "d²/dx² f"},
        {"diff(f, x, y)", Line, "∂²/∂x ∂y f"},
        {"diff(f, x, y, x)", Line, "∂³/∂x ∂y ∂x f"},
        {"diff(f, x, y, 2)", Line, "∂³/∂x ∂y² f"},
        {"diff(f, x, 12)", Line, "d¹²/dx¹² f"},
        {"diff(x^2 + 1, x)", Line, "d/dx (x² + 1)"},
        {"diff((x^2), x)", Line, "d/dx x²"},
        {"diff(-f, x)", Line, "d/dx (−f)"},
        {"diff(sin(x), x)", Line, "d/dx sin(x)"},
        {"diff(f, x)", Stacked, " d    \n──── f\n dx   ", 1},
        {"diff(f, x, y)", Stacked, "  ∂²     \n─────── f\n ∂x ∂y   ", 1},
        {"diff(f)", Both, "diff(f)"},
        {"diff(f, 2)", Both, "diff(f, 2)"},
        {"diff(f, x, 0)", Both, "diff(f, x, 0)"},
        {"diff(f, x, -1)", Both, "diff(f, x, −1)"},
        {"diff(f, x, 2.5)", Both, "diff(f, x, 2.5)"},
        {"diff(f, (x))", Both, "diff(f, x)"},
        {"diff(f, x, 18446744073709551616)", Line, "diff(f, x, 18446744073709551616)"},
        // Orders that add up past 64 bits decline rather than wrap around.
        {"diff(f, x, 18446744073709551615, x, 1)", Line, "diff(f, x, 18446744073709551615, x, 1)"},
        {"diff(f, x, 18446744073709551615, y)", Line, "diff(f, x, 18446744073709551615, y)"},
        {"diff(f, x, 9223372036854775808, x, 9223372036854775807)", Line,
         "d¹⁸⁴⁴⁶⁷⁴⁴⁰⁷³⁷⁰⁹⁵⁵¹⁶¹⁵/dx¹⁸⁴⁴⁶⁷⁴⁴⁰⁷³⁷⁰⁹⁵⁵¹⁶¹⁵ f"},
    };
    testing::expect_pictures(cases);
}

// The first variable is the outermost integral, so the differentials come in reverse: x, y ends in
// dy dx. Limits with script forms stay beside the sign in both modes; infinity has none, so
// stacked mode gives the limits rows of their own. A tall body stretches the sign to three rows,
// and limits add one row above and one below, moving the baseline from 1 to 2.
TEST(MathNotation, Integrals) {
    const testing::LayoutCase cases[] = {
        {"integrate(f, x)", Both, "∫ f dx", 0, "k.n.kn"},
        {"integrate(f, x, y)", Both, "∫ ∫ f dy dx"},
        {"integrate(f, x = 0..1)", Both, "∫₀¹ f dx", 0, "kNN.n.kn"},
        {"integrate(x + 1, x)", Line, "∫ (x + 1) dx"},
        {"integrate(f, x = 0..inf)", Line, "∫₀^(∞) f dx"},
        {"integrate(f, x = 0..inf)", Stacked, " ∞     \n∫  f dx\n 0     ", 1, ".K.....\nk..n.kn\n.N....."},
        {"integrate((a + 1)/2, x)", Stacked, "⌠  a + 1    \n⎮ ─────── dx\n⌡    2      ", 1},
        {"integrate((a + 1)/2, x = 0..1)", Stacked,
         " 1           \n⌠   a + 1    \n⎮  ─────── dx\n⌡     2      \n 0           ", 2},
        {"integrate(f, x = 0..1, y)", Line, "∫₀¹ ∫ f dy dx"},
        {"integrate(f)", Both, "integrate(f)"},
        {"integrate(f, x = 3)", Both, "integrate(f, x = 3)"},
        {"integrate(f, 2)", Both, "integrate(f, 2)"},
        {"integrate(f, x < 0..1)", Both, "integrate(f, x < (0..1))"},
    };
    testing::expect_pictures(cases);
}

// Cells are aligned to the right with two spaces between columns: in the second column the 2 is
// padded to the width of 40. The baseline is the middle row, or the upper of two, and a single row
// gets plain brackets.
TEST(MathNotation, Matrices) {
    const testing::LayoutCase cases[] = {
        {"[[10, 2], [3, 40]]", Stacked, "⎡10   2⎤\n⎣ 3  40⎦", 0, "pNN...Np\np.N..NNp"},
        {"[[1, 2, 3]]", Stacked, "[1  2  3]"},
        {"[[1], [2], [3]]", Stacked, "⎡1⎤\n⎢2⎥\n⎣3⎦", 1},
        {"[[x^2, -1], [0, y]]", Stacked, "⎡x²  −1⎤\n⎣ 0   y⎦"},
        {"[[10, 2], [3, 40]]", Line, "[[10, 2], [3, 40]]"},
        // A cell of more than one row declines: the plain list form remains.
        {"[[(a + 1)/2, 1]]", Stacked, "⎡⎡ a + 1    ⎤⎤\n⎢⎢───────, 1⎥⎥\n⎣⎣   2      ⎦⎦", 1},
    };
    testing::expect_pictures(cases);
}

}  // namespace
}  // namespace tessarin::ui::math

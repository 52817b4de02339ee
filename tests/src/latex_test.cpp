// TeX pieces as Unicode text, and the finding of the pieces in an answer.
// Each table holds a TeX text beside the text a person should read.

#include "src/ui/latex/convert.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/utf8_text.hpp"
#include "src/ui/latex/text.hpp"

namespace tessarin::ui::latex {
namespace {

// A TeX source and its expected text. Both are views of string literals, which live as long as the
// program.
struct Case {
    std::string_view in;
    std::string_view out;
};

// convert_text() takes bare TeX without dollar signs; finding the formulas in an answer is the
// task of to_unicode(), tested further down.
TEST(LatexConvert, CommandsGroupsAndArguments) {
    // An unknown command is shown by its name without the backslash, so \foo{x} gives foox. A
    // script without braces takes one character, hence x^-1 raises only the minus. In
    // \frac{1}{\frac{1}{x}} the inner fraction becomes 1/x first and then gets parentheses as an
    // operand, giving 1/(1/x). For roots, an empty degree or 2 gives the plain sign, 3 and 4 have
    // signs of their own, and other degrees stand in front as a superscript.
    const Case cases[] = {
        // Greek letters and symbols; a space after a name is text.
        {R"(\alpha+\beta)", "α+β"},
        {R"(\alpha x)", "α x"},
        {R"(\Omega\omega)", "Ωω"},
        {R"(a\le b\ne c\to\infty)", "a≤ b≠ c→∞"},
        {R"(\pm\cdot\times\mid\lVert)", "±·×|‖"},
        {R"(\varepsilon \omicron)", "varepsilon omicron"},
        {R"(\sin x + \lim + \log)", "sin x + lim + log"},
        {R"(\foo{x})", "foox"},
        // Scripts: an argument is a group, a command, "-" alone or one character.
        {"x^{2}", "x²"},
        {"e^{-x}", "e⁻ˣ"},
        {"x_i", "xᵢ"},
        {"x^{ab}", "x^(ab)"},
        {"x^-1", "x⁻1"},
        {"x^ 2", "x²"},
        {"x^{2n}", "x²ⁿ"},
        {"x_{max}", "xₘₐₓ"},
        {R"(x^\alpha)", "x^α"},
        {"x^{²}", "x²"},
        {"x^", "x"},
        // Fractions, binomials and roots.
        {R"(\frac12)", "1/2"},
        {R"(\frac{d}{dx})", "d/dx"},
        {R"(\frac{a+b}{2})", "(a+b)/2"},
        {R"(\dfrac{(a+b)}{c d})", "(a+b)/(c d)"},
        {R"(\tfrac{x'}{12.5})", "x′/12.5"},
        {R"(\frac{1}{\frac{1}{x}})", "1/(1/x)"},
        {R"(\binom{n}{k})", "C(n, k)"},
        {R"(\sqrt{x})", "√x"},
        {R"(\sqrt{x+1})", "√(x+1)"},
        {R"(\sqrt[2]{x} \sqrt[]{y} \sqrt[ 3 ]{8} \sqrt[4]z)", "√x √y ∛8 ∜z"},
        {R"(\sqrt[n]{x})", "ⁿ√x"},
        {R"(\sqrt[5]{x})", "⁵√x"},
        {R"(\sqrt[k]{x})", "^k√x"},
        {R"(\sqrt\frac{1}{2})", "√(1/2)"},
        // Styles, blackboard letters and accents.
        {R"(\mathbb{R}^n)", "ℝⁿ"},
        {R"(\mathbb{ Z } \mathbb N \mathbb{RR})", "ℤ ℕ RR"},
        {R"(\mathrm{d}x \textbf{bold} \operatorname{sgn})", "dx bold sgn"},
        {R"(\text{x-axis})", "x−axis"},
        {R"(\vec{v})", "v\u20D7"},
        {R"(\vec{AB})", "A\u20D7B\u20D7"},
        {R"(\hat{x+1})", "x\u0302+1\u0302"},
        {R"(\dot\omega \bar{z} \widetilde{ü})", "ω\u0307 z\u0304 ü\u0303"},
        // Delimiters.
        {R"(\left.\frac{d}{dx}\right|_{x=0})", "d/dx|ₓ₌₀"},
        {R"(\left( x \right))", "( x )"},
        {R"(\left\{ x \right\})", "{ x }"},
        {R"(\bigl\| x \bigr\|)", "‖ x ‖"},
        {R"(\|x\|)", "‖x‖"},
        // Environments: the cases brace is never closed.
        {R"(\begin{pmatrix} a & b \\ c & d \end{pmatrix})", "( a b ; c d )"},
        {R"(\begin{bmatrix}1\end{bmatrix} \begin{vmatrix}A\end{vmatrix})", "[1] |A|"},
        {R"(f = \begin{cases} 1 & x>0 \\ 0 & x\le 0 \end{cases})", "f = { 1 x>0 ; 0 x≤ 0"},
        {R"(\begin{array}{cc})", "cc"},
        // Spacing, escapes and text characters.
        {R"(a\,b\;c\:d\ e~f)", "a b c d e f"},
        {R"(a\quad b\qquad c)", "a b c"},
        {R"(a\!b)", "ab"},
        {R"(a\\b)", "a; b"},
        {R"(50\% \$ \_ \& \# \{x\})", "50% $ _ & # {x}"},
        {"f'(x) - g", "f′(x) − g"},
        {"a & b", "a b"},
        {"\t a \n\n b  ", "a b"},
        // Unfinished input ends where the text does.
        {R"(\frac{a)", "a/()"},
        {R"(\sqrt[3)", "∛()"},
        {R"({x}} y)", "x y"},
        {R"(a\)", "a\\"},
        {R"(\)", "\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(convert_text(c.in), c.out) << c.in;
}

// to_unicode() converts only what stands between dollar signs and leaves commands outside them as
// written, so a bare \alpha stays.
TEST(LatexConvert, FindsMathematicsInAnAnswer) {
    // Single dollars are not a formula when a space stands just inside one of them, when a digit
    // follows the closing one, or when a line feed lies between. So in "price $5 and $x$" the
    // dollar of the price is not paired with the one before x, which has a space on its left.
    // Double dollars put the formula on a line of its own, indented by two spaces.
    const Case cases[] = {
        {"so $x^2$ holds", "so x² holds"},
        {R"(it costs \$5)", "it costs $5"},
        {R"(\alpha and $\alpha$)", "\\alpha and α"},
        {"$x^2$5", "$x^2$5"},
        {"$x$y", "xy"},
        {"$ x^2$ and $x^2 $", "$ x^2$ and $x^2 $"},
        {"$$ no close", "$$ no close"},
        {"price $5 and $x$", "price $5 and x"},
        {"$a\nb$", "$a\nb$"},
        {"$a\\\nb$", "$a\\\nb$"},
        {R"($a\$b$)", "a$b"},
        {"$\\frac{1}{2}$.", "1/2."},
        {"é $α^2$ ü", "é α² ü"},
        {"see $$\\frac{1}{2}$$ then", "see\n  1/2\nthen"},
        {"line\n$$x$$\nnext", "line\n  x\nnext"},
        {"$$x$$", "  x\n"},
        {"$$a\\$$b$$", "  a$$b\n"},
        {"a $$x$$ $$y$$ b", "a\n  x\n  y\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_unicode(c.in), c.out) << c.in;
}

// The optional second argument of to_unicode() collects the numbers of the output lines that hold
// display mathematics; inline formulas add none.
TEST(LatexConvert, NamesTheLinesOfDisplayMathematics) {
    struct DisplayCase {
        std::string_view in;
        std::vector<std::size_t> lines;  // of the converted text, from 0
    };
    const DisplayCase cases[] = {
        {"so $x^2$ holds", {}},
        {"$$x$$", {0}},
        {"see $$\\frac{1}{2}$$ then", {1}},
        {"a\nb\n$$x$$\nc", {2}},
        {"a $$x$$ $$y$$ b", {1, 2}},
        {"$$x\n+ y$$\nnext\n\n$$z$$", {0, 3}},  // a formula over two lines becomes one
        {"$$ no close\n$$", {0}},
        {"\\$$x\\$$", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> lines;
        const std::string out = to_unicode(c.in, &lines);
        // Asking for the line numbers must not change the converted text.
        EXPECT_EQ(out, to_unicode(c.in)) << c.in;
        EXPECT_EQ(lines, c.lines) << c.in << " gives " << out;
    }
}

// script_text() trims its input and tries to raise or lower the whole of it.
TEST(LatexText, ScriptText) {
    struct ScriptCase {
        std::string_view in;
        bool superscript;
        std::string_view out;
    };
    // If a character has no form in use here, the text falls back to ^ or _, with parentheses when
    // it is longer than one character: "k" gives ^k, "ij" gives ^(ij). A character that already is
    // such a script is kept, but ² asked for as a subscript becomes _².
    const ScriptCase cases[] = {
        {" 10 ", true, "¹⁰"}, {"−1", true, "⁻¹"}, {"²", true, "²"},         {"k", true, "^k"}, {"ij", true, "^(ij)"},
        {"", true, ""},       {" \t", true, ""},  {"ω", true, "^ω"},        {"ᵥ", false, "ᵥ"}, {"12", false, "₁₂"},
        {"b", false, "_b"},   {"²", false, "_²"}, {"a b", false, "_(a b)"},
    };
    for (const auto& c : cases) EXPECT_EQ(script_text(c.in, c.superscript), c.out) << c.in;
}

TEST(LatexText, BlackboardAndCombiningMarks) {
    // Only a single letter with a blackboard form is changed, after trimming. Other texts come
    // back as they are, so RR does not become two letters ℝ.
    const Case letters[] = {{" R ", "ℝ"}, {"C", "ℂ"}, {"Q", "ℚ"}, {"RR", "RR"}, {"r", "r"}, {"A", "A"}, {"", ""}};
    for (const auto& c : letters) EXPECT_EQ(blackboard(c.in), c.out) << c.in;

    // The mark goes after each letter or digit, since a combining mark applies to the character
    // before it. Spaces, signs and parentheses get none.
    EXPECT_EQ(add_combining_mark("x + 1", 0x0304), "x\u0304 + 1\u0304");
    EXPECT_EQ(add_combining_mark("(ωΣ٣)", 0x20D7), "(ω\u20D7Σ\u20D7٣\u20D7)");
    EXPECT_EQ(add_combining_mark("", 0x0307), "");
}

// Decides whether the operand of a fraction or root needs parentheses to be read as one unit.
TEST(LatexText, WrapOperand) {
    // Letters alone or a number alone stay bare, but a mix such as x2 is wrapped. "(a+b)" is kept
    // because its outer pair encloses everything; "(a)+(b)" also starts and ends with parentheses,
    // but the first pair closes early, so it is wrapped. An empty operand becomes "()", which is
    // why \frac{a ends up as a/().
    const Case cases[] = {
        {"", "()"},
        {"  ", "()"},
        {" x ", "x"},
        {"12.5", "12.5"},
        {"ab", "ab"},
        {"x′", "x′"},
        {"αβ", "αβ"},
        {"x2", "(x2)"},
        {"a+b", "(a+b)"},
        {"(a+b)", "(a+b)"},
        {"(a)+(b)", "((a)+(b))"},
        {"-x", "(-x)"},
        {"((a)", "(((a))"},
        {"(a))", "((a)))"},
        {"ω", "ω"},
        {"c d", "(c d)"},
    };
    for (const auto& c : cases) EXPECT_EQ(wrap_operand(c.in), c.out) << c.in;
}

/// `unit` `count` times, then `tail`.
std::string repeated(std::string_view unit, std::size_t count, std::string_view tail = {}) {
    std::string out;
    // Reserving the full size first builds the 16 MiB inputs below without growing the buffer step
    // by step.
    out.reserve(unit.size() * count + tail.size());
    for (std::size_t i = 0; i < count; ++i) out += unit;
    return out += tail;
}

// Nesting of exactly kMaxNesting levels is converted. One level more returns the complete text
// unchanged instead of a half converted one.
TEST(LatexConvert, NestingPastTheCapIsShownAsWritten) {
    const auto cap = static_cast<std::size_t>(kMaxNesting);
    const std::string braces = repeated("{", cap, "x") + repeated("}", cap);
    EXPECT_EQ(convert_text(braces), "x");
    const std::string deeper = "{" + braces + "}";
    EXPECT_EQ(convert_text(deeper), deeper);

    // The braces are never closed, and the end of the text closes them. The innermost root holds
    // only x and needs no parentheses, so there is one pair fewer than roots: with a cap of 3 the
    // result would be √(√(√x)).
    EXPECT_EQ(convert_text(repeated(R"(\sqrt{)", cap, "x")), repeated("√(", cap - 1, "√x") + repeated(")", cap - 1));
    // The leading "a " shows that the fallback covers the whole text and not only the part that is
    // too deep.
    const std::string roots = "a " + repeated(R"(\sqrt{)", cap + 1, "x");
    EXPECT_EQ(convert_text(roots), roots);

    const std::string powers = repeated("x^{", cap + 1);
    EXPECT_EQ(convert_text(powers), powers);
    // Within an answer the fallback concerns this one formula: its dollars are still removed and
    // the words around it stay.
    EXPECT_EQ(to_unicode("so $" + deeper + "$."), "so " + deeper + ".");
}

// Both inputs open far more groups than the cap allows. Following each opening by recursion could
// exhaust the stack, and rescanning the rest for each one would take quadratic time.
TEST(LatexConvert, SixteenMebibytesOfOpeningsEnd) {
    constexpr std::size_t kAnswerBytes = std::size_t{16} << 20;
    for (const std::string_view unit : {"{", R"(\sqrt{)"}) {
        // The division rounds down: \sqrt{ has 6 bytes, so its input is 16777212 bytes long, 4
        // short of the full size. The check below therefore compares with tex.size().
        const std::string tex = repeated(unit, kAnswerBytes / unit.size());
        const std::string out = convert_text(tex);
        EXPECT_EQ(out.size(), tex.size()) << unit;
        EXPECT_TRUE(platform::is_valid_utf8(out)) << unit;
    }
}

// The brace stands between the bytes C2 and 85, which together would be a valid character.
// Removing the brace first would join them, so each must become a replacement of its own. E2 opens
// a sequence of three bytes that never follows.
TEST(LatexConvert, BytesThatAreNoCharacterBecomeReplacements) {
    EXPECT_EQ(convert_text("a\xC2}\x85"), "a\uFFFD\uFFFD");
    EXPECT_EQ(convert_text("x^\xE2"), "x^\uFFFD");
}

}  // namespace
}  // namespace tessarin::ui::latex

// The layout on any expression: every query the parser accepts gives a box
// whose rows all have the width it carries, also at the deepest nesting.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "src/ui/math/layout.hpp"
#include "syntax/big_stack.hpp"
#include "syntax/parser.hpp"

namespace tessarin::ui::math {
namespace {

/// "" when the box keeps its shape, else what is wrong with it.
std::string misshapen(const MathBox& box, bool one_line) {
    // This comes before the baseline test, which a box without rows would fail too, so that the
    // message names the real cause.
    if (box.lines.empty()) return "no rows";
    if (box.baseline >= box.lines.size()) return "baseline outside the rows";
    // A box of several rows can be well formed and still be wrong here, since one-line mode
    // promises a single row.
    if (one_line && box.lines.size() != 1) return std::to_string(box.lines.size()) + " rows in one-line mode";
    for (std::size_t r = 0; r < box.lines.size(); ++r) {
        // The width is measured again from the spans, because the box carries its own figure and
        // the two can drift apart when rows are padded or joined.
        const std::size_t width = row_width(box.lines[r]);
        if (width != box.width) {
            return "carries width " + std::to_string(box.width) + ", row " + std::to_string(r) + " has " +
                   std::to_string(width);
        }
    }
    return "";
}

/// Every statement of `text` laid out in both modes; "" when all keep their shape.
std::string check_layout(const std::string& text) {
    auto parsed = syntax::parse_query(text);
    // Text that doesn't parse counts as no fault. Callers therefore have to make sure by
    // themselves that enough of their texts parse, or the check would pass on nothing.
    if (!parsed) return "";
    for (const auto& statement : *parsed) {
        for (bool stacked : {true, false}) {
            // Each statement is laid out four times, stacked or not and as a whole statement or
            // not, and the first fault ends the search.
            for (bool top : {true, false}) {
                const std::string fault = misshapen(layout_node(MathContext{stacked}, statement, top), !stacked);
                if (!fault.empty()) return fault + (stacked ? " (stacked)" : " (one line)");
            }
        }
    }
    return "";
}

/// Checks `texts` on the parser's stack; gives the faults, one per line.
std::string check_all(const std::vector<std::string>& texts) {
    // Parsing, layout and the release of the trees all happen inside this callback, so deep
    // recursion in any of them runs on the large stack and not on the test's own.
    auto faults = syntax::call_with_stack(syntax::kParserStackBytes, [&] {
        std::string out;
        for (const auto& text : texts) {
            if (auto fault = check_layout(text); !fault.empty()) out += text + ": " + fault + "\n";
        }
        return out;
    });
    // A missing result becomes a non-empty text, so callers comparing with "" fail instead of
    // taking it for a clean run.
    return faults ? *faults : "no thread";
}

/// The string literals of a C++ source (simple escapes only).
std::vector<std::string> string_literals(const std::string& source) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < source.size(); ++i) {
        // A quote right after an apostrophe is taken for the character literal '"' and does not
        // open a string.
        if (source[i] != '"' || (i > 0 && source[i - 1] == '\'')) continue;
        std::string literal;
        std::size_t j = i + 1;
        // A line end also closes the literal, so a stray quote can swallow no more than the rest
        // of its line.
        for (; j < source.size() && source[j] != '"' && source[j] != '\n'; ++j) {
            // The character after a backslash is consumed here, so an escaped quote does not end
            // the literal. Apart from n and t it stands for itself: two backslashes give one.
            if (source[j] == '\\' && j + 1 < source.size()) {
                ++j;
                literal += source[j] == 'n' ? '\n' : source[j] == 't' ? '\t' : source[j];
            } else {
                literal += source[j];
            }
        }
        out.push_back(literal);
        // This moves to the closing quote, and the loop's own step then goes past it. Otherwise
        // that quote would open a new literal made of the code between two strings.
        i = j;
    }
    return out;
}

// Every literal in the two sources is taken, queries and include paths or messages alike; what
// doesn't parse is skipped by the check. The source directory is a build-time macro, and a file
// that can't be opened stops the test.
TEST(MathLayoutCorpus, QueriesOfTheCheckerTestsKeepTheirShape) {
    std::vector<std::string> texts;
    for (const char* file : {"tests/assist/check_test.cpp", "tests/assist/lints_test.cpp"}) {
        std::ifstream in(std::string(TESSARIN_SOURCE_DIR) + "/" + file);
        ASSERT_TRUE(in) << file;
        std::stringstream source;
        source << in.rdbuf();
        for (auto& literal : string_literals(source.str())) texts.push_back(std::move(literal));
    }
    std::size_t parsed = 0;
    // Empty literals are left out of the count, so they can't help to reach the threshold.
    for (const auto& t : texts) parsed += syntax::parse_query(t).has_value() && !t.empty();
    EXPECT_GT(parsed, 100u);  // the corpus is really read
    EXPECT_EQ(check_all(texts), "");
}

/// Random query texts from the grammar's forms, most of which parse.
class Generator {
public:
    // A fixed seed repeats the same texts from run to run of one build. Other compilers or
    // libraries may give other texts, since neither the distribution's algorithm nor the order in
    // which the operands of + are evaluated is fixed by the standard.
    explicit Generator(unsigned seed) : rng_(seed) {}

    // Each level passes on a depth smaller by one and depth 0 gives an atom, so the recursion
    // ends. Operands are pasted in without parentheses, so the parsed tree may group differently:
    // x + y placed before *z reads as x + y*z.
    std::string expr(int depth) {
        if (depth <= 0) return atom();
        const int d = depth - 1;
        // The numbers run from 0 to 34: 34 cases are listed and the default takes the last one. A
        // new case needs a larger argument here, or it takes over the default's share.
        switch (pick(35)) {
            case 0:
                return expr(d) + " + " + expr(d);
            case 1:
                return expr(d) + " - " + expr(d);
            case 2:
                return expr(d) + "*" + expr(d);
            case 3:
                return expr(d) + "/" + expr(d);
            case 4:
                return expr(d) + "^" + expr(d);
            case 5:
                return "(" + expr(d) + ")";
            case 6:
                return "-" + expr(d);
            case 7:
                return "f(" + expr(d) + ", " + expr(d) + ")";
            case 8:
                return "sin(" + expr(d) + ")^" + expr(d);
            case 9:
                return "sum(" + expr(d) + ", k = " + expr(d) + ".." + expr(d) + ")";
            case 10:
                return "[" + expr(d) + ", " + expr(d) + "]";
            case 11:
                return "[[" + expr(d) + ", " + expr(d) + "], [" + expr(d) + ", " + expr(d) + "]]";
            case 12:
                return expr(d) + "^(1/" + expr(d) + ")";
            case 13:
                return "√(" + expr(d) + ")";
            case 14:
                return expr(d) + " = " + expr(d);
            case 15:
                return expr(d) + " < " + expr(d) + " <= " + expr(d);
            case 16:
                return "{a: " + expr(d) + ", b: " + expr(d) + "}";
            case 17:
                // The digit is glued to an atom to get products without a sign, such as 2x; before
                // 3.5 it merely makes the number 23.5.
                return "2" + atom() + "*" + expr(d);
            case 18:
                return "(" + expr(d) + ")(" + expr(d) + ")";
            case 19:
                return expr(d) + "!";
            case 20:
                return "x => " + expr(d);
            case 21:
                return "not " + expr(d) + " and " + expr(d);
            case 22:
                return "(" + expr(d) + ", " + expr(d) + ")";
            case 23:
                return expr(d) + " % " + expr(d);
            case 24:
                return "v[" + expr(d) + "]";
            case 25:
                return "(" + expr(d) + ").simplify()";
            case 26:
                return "piecewise(" + expr(d) + " if " + expr(d) + ", " + expr(d) + " otherwise)";
            case 27:
                return expr(d) + " -> " + expr(d);
            case 28:
                return "integrate(" + expr(d) + ", x = " + expr(d) + ".." + expr(d) + ")";
            case 29:
                return "exp(" + expr(d) + ")";
            case 30:
                return "abs(" + expr(d) + ") + floor(" + expr(d) + ")";
            case 31:
                return "binomial(" + expr(d) + ", " + expr(d) + ")";
            case 32:
                return "limit(" + expr(d) + ", x = " + expr(d) + ", direction = left)";
            case 33:
                return "diff(" + expr(d) + ", x, 2, y)";
            default:
                return "g'(" + expr(d) + ")";
        }
    }

private:
    std::string atom() {
        // The atoms lean towards edge cases: empty brackets, a back-quoted name, x_b with no
        // subscript form, and an integer of 23 digits that is too large for 64 bits.
        static const char* const kAtoms[] = {
            "x",     "y_1",     "alpha", "pi", "inf",   "2",  "3.5",
            "\"s\"", "`t`",     "e",     "n",  "x_max", "()", "12345678901234567890123",
            "Omega", "neg_inf", "k",     "[]", "abcd",  "x_b"};
        return kAtoms[pick(std::size(kAtoms))];
    }
    // Both ends of the distribution are included, hence n - 1. The argument must be at least 1,
    // because 0 would wrap round to the largest value.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

    std::mt19937 rng_;
};

TEST(MathLayoutCorpus, GeneratedQueriesKeepTheirShape) {
    Generator gen(20261215);
    std::vector<std::string> texts;
    // Depths run from 1 to 5 in turn, 240 texts of each.
    for (int i = 0; i < 1200; ++i) texts.push_back(gen.expr(1 + i % 5));
    std::size_t parsed = 0;
    for (const auto& t : texts) parsed += syntax::parse_query(t).has_value();
    // Random text often fails to parse and is then skipped, so more than half must parse for the
    // next check to mean something.
    EXPECT_GT(parsed, texts.size() / 2);
    EXPECT_EQ(check_all(texts), "");
}

std::string repeat(std::string_view piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

/// The longest of `make(n)` for n = 1, 2, ... that parses within 4096 bytes.
/// When `make(n)` fits, every shallower text fits too, so the depth is found
/// by doubling and halving rather than by a parse of every depth.
std::string deepest(const std::function<std::string(std::size_t)>& make) {
    auto fits = [&](std::size_t n) {
        const std::string text = make(n);
        // The length is tested first, so text over the limit never reaches the parser.
        return text.size() <= 4096 && syntax::parse_query(text).has_value();
    };
    if (!fits(1)) return "";
    std::size_t good = 1;
    std::size_t bad = 2;
    // From here on good fits and bad does not. The doubling ends because the texts grow with n and
    // must pass 4096 bytes at some point.
    while (fits(bad)) {
        good = bad;
        bad *= 2;
    }
    // The gap is halved until the two are neighbours. With a limit of 499, doubling stops at 256
    // and 512, and halving then closes in on 499 and 500.
    while (bad - good > 1) {
        const std::size_t mid = good + (bad - good) / 2;
        (fits(mid) ? good : bad) = mid;
    }
    return make(good);
}

TEST(MathLayoutCorpus, DeepestNestingLaysOutOnTheParserStack) {
    // The search for the deepest texts parses them as well, so it has to run on the large stack
    // together with the layout.
    auto faults = syntax::call_with_stack(syntax::kParserStackBytes, [] {
        const std::vector<std::pair<std::string, std::string>> deep = {
            {"parentheses", deepest([](std::size_t n) { return repeat("(", n) + "x" + repeat(")", n); })},
            {"not", deepest([](std::size_t n) { return repeat("not ", n) + "x"; })},
            {"power chain", deepest([](std::size_t n) { return repeat("x^", n) + "x"; })},
            {"nested sums", deepest([](std::size_t n) { return repeat("(x+", n) + "x" + repeat(")", n); })},
            {"nested quotients", deepest([](std::size_t n) { return repeat("(1+", n) + "x" + repeat(")/2", n); })},
            {"nested roots", deepest([](std::size_t n) { return repeat("x^(1/", n) + "k" + repeat(")", n); })},
            {"nested calls", deepest([](std::size_t n) { return repeat("sin(", n) + "x" + repeat(")^2", n); })},
            {"nested lists", deepest([](std::size_t n) { return repeat("[", n) + "1" + repeat("]", n); })},
        };
        std::string out;
        for (const auto& [what, text] : deep) {
            // An empty text means that not even one level parses; it is reported, since checking
            // it would prove nothing about depth.
            if (text.empty()) {
                out += what + ": nothing parses\n";
                continue;
            }
            if (auto fault = check_layout(text); !fault.empty()) out += what + ": " + fault + "\n";
        }
        // The limits the parser documents are what is reached.
        const auto& parens = deep[0].second;
        // The two limits are looked up by position, so the entries for parentheses and not must
        // remain the first two of the list.
        const auto& nots = deep[1].second;
        if (std::count(parens.begin(), parens.end(), '(') != 499) out += "parentheses: not 499 deep\n";
        // Each "not " takes four bytes and the x one, 3997 in all. One level more would still be
        // within 4096 bytes, so it is the parser's depth limit that is met here and not the length
        // limit.
        if (nots.size() != 999 * 4 + 1) out += "not: not 999 deep\n";
        return out;
    });
    ASSERT_TRUE(faults);
    EXPECT_EQ(*faults, "");
}

}  // namespace
}  // namespace tessarin::ui::math

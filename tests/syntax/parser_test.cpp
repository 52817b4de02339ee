/*
 * Feeds query texts to the parser and compares a printed form of the outcome with a literal. Many
 * tables go through `parsed`, which turns either the statements or the error into one string, so
 * trees and diagnostics are checked by the same equality. Other tests look into the nodes for
 * spans, children and vocabulary entries. The nesting tests push input up to and past the depth
 * limit on a large stack, where the trees are also printed and released. The last group ties the
 * lexer's bracket count and the arena parse to the results of the ordinary route.
 */
#include "syntax/parser.hpp"

#include <gtest/gtest.h>

#include "syntax/arena.hpp"
#include "syntax/big_stack.hpp"
#include "syntax/lexer.hpp"
#include "tests/syntax/expr_print.hpp"

namespace tessarin::syntax {
namespace {

using testing::show;

// Statements joined by " ; ", or "error <code> <start>..<end>".
std::string parsed(std::string_view text) {
    // A failure is flattened into the same kind of string as a tree, so one table can mix both
    // outcomes. Start and end are byte offsets with the end exclusive: `a )` gives 2..3 for the
    // bracket.
    auto r = parse_query(text);
    if (!r) {
        const auto& d = r.error();
        return "error " + std::string(d.code) + " " + std::to_string(d.start) + ".." + std::to_string(d.end);
    }
    std::string out;
    // The separator depends on `out` being non-empty, so an input of bare semicolons yields an
    // empty string with no stray ` ; `.
    for (const auto& s : *r) out += (out.empty() ? "" : " ; ") + show(s);
    return out;
}

// Both views point at string literals, which live as long as the program, so the tables can be
// passed around without copying text.
struct Case {
    std::string_view text;
    std::string_view tree;
};

void check_all(std::span<const Case> cases) {
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the streamed
    // text tells which input failed.
    for (const auto& c : cases) EXPECT_EQ(parsed(c.text), c.tree) << c.text;
}

TEST(Parser, StatementsAndLineBreaks) {
    // A line break ends a statement once an expression is complete, but is skipped after a binary
    // operator or inside brackets. So `1` and `+ 2` on two lines are two statements, the second
    // printed as 2 because a leading plus adds no node. A continued line may not open with a sign:
    // the minus at byte 4 is refused, though `a - -b` on one line parses. `..` does not chain, so
    // the second one, at 4..6, is reported.
    const Case cases[] = {
        {"", ""},
        {";\n;;\n", ""},
        {"a; b", "a ; b"},
        {"a\nb", "a ; b"},
        {"a b", "(jux a b)"},
        {"1 +\n2", "(sum 1 + 2)"},
        {"1\n+ 2", "1 ; 2"},
        {"f(1,\n2)", "(call f 1 2)"},
        {"1 +\n-2", "error expression.expected 4..5"},
        {"a )", "error token.unexpected 2..3"},
        {"1..2..3", "error token.unexpected 4..6"},
    };
    check_all(cases);
}

TEST(Parser, PrecedenceAndAssociativity) {
    // `:=`, `=>`, `->` and `^` group to the right, conditional clauses wrap what stands to their
    // left, and `or`, `and`, comparisons, sums and products collect their operands in one flat
    // node. A pair of minus signs cancels, so `---x` keeps a single `neg`. The radical binds
    // tighter than `^` but looser than a postfix `!`. `2 -3` is a subtraction, not a juxtaposition
    // with a negative number.
    const Case cases[] = {
        {"a := b := c", "(def a (def b c))"},
        {"x => y => x + y", "(lambda [x] (lambda [y] (sum x + y)))"},
        {"(x, y) => x", "(lambda [x y] x)"},
        {"() => 1", "(lambda [] 1)"},
        {"a -> b -> c", "(rule a (rule b c))"},
        {"x -> y => z", "error lambda.parameters 0..6"},
        {"a if b otherwise", "(otherwise (if a b))"},
        {"a if b if c", "(if (if a b) c)"},
        {"a or b and c or d", "(or a (and b c) d)"},
        {"not a = b", "(not (cmp a = b))"},
        {"not not a", "(not (not a))"},
        {"a < b <= c", "(cmp a < b <= c)"},
        {"x in S", "(cmp x in S)"},
        {"x : T", "(cmp x : T)"},
        {"(x in S) = true", "(cmp (tuple (cmp x in S)) = true)"},
        {"a..b + 1", "(range a (sum b + 1))"},
        {"a + b - c", "(sum a + b - c)"},
        {"-a + b", "(sum (neg a) + b)"},
        {"a * b / c % d", "(product a * b / c % d)"},
        {"a * -b", "(product a * (neg b))"},
        {"-a * b", "(product (neg a) * b)"},
        {"-2^2", "(neg (pow 2 2))"},
        {"2^-1", "(pow 2 (neg 1))"},
        {"2^3^2", "(pow 2 (pow 3 2))"},
        {"--x", "x"},
        {"+x", "x"},
        {"---x", "(neg x)"},
        {"2x", "(jux 2 x)"},
        {"2 sin(x)", "(jux 2 (call sin x))"},
        {"2x 3", "(jux 2 x 3)"},
        {"2 -3", "(sum 2 - 3)"},
        {"(a + b)(c + d)", "(jux (tuple (sum a + b)) (tuple (sum c + d)))"},
        {"x^2 y", "(jux (pow x 2) y)"},
        {"\xE2\x88\x9Ax^2", "(pow (sqrt x) 2)"},
        {"\xE2\x88\x9Ax!", "(sqrt (fact x))"},
        {"\xE2\x88\x9A\xE2\x88\x9Ax", "(sqrt (sqrt x))"},
        {"\xE2\x88\x9A f(x)", "(sqrt (call f x))"},
        {"a \xE2\x89\xA0 b \xE2\x88\xA7 \xC2\xAC c", "(and (cmp a != b) (not c))"},
    };
    check_all(cases);
}

TEST(Parser, ParseErrorsOfTheLadder) {
    // The reported range is as wide as the offending construct. A bad parameter list points at the
    // item that is not a name, 4..5 for the 2 in `(x, 2) => x`, while a mixed comparison covers
    // the whole chain, 0..10 for `a < b in S`. Adjacent numbers are judged by the literals that
    // meet, so `x^2 3` reports 2..5, from the exponent on. Where the input runs out, start equals
    // end: `x in` gives 4..4.
    const Case cases[] = {
        {"(x + 1) => x", "error lambda.parameters 1..6"},
        {"(x, 2) => x", "error lambda.parameters 4..5"},
        {"2 => x", "error lambda.parameters 0..1"},
        {"a < b in S", "error comparison.chain 0..10"},
        {"x in S in T", "error comparison.chain 0..11"},
        {"a : b : c", "error comparison.chain 0..9"},
        {"2 3", "error numbers.adjacent 0..3"},
        {"x^2 3", "error numbers.adjacent 2..5"},
        {"1.5 2@10", "error numbers.adjacent 0..8"},
        {"or", "error keyword.as_name 0..2"},
        {"x in", "error expression.expected 4..4"},
        {"a otherwise b", "error token.unexpected 12..13"},
        {"x = not y", "error keyword.as_name 4..7"},
        {"a not b", "error token.unexpected 2..5"},
        {"\xE2\x88\x9A", "error expression.expected 3..3"},
        {"f(x", "error separator.expected 3..3"},
        {"(x", "error token.expected 2..2"},
        {"a & b", "error character.unexpected 2..3"},
    };
    check_all(cases);
}

TEST(Parser, DiagnosticArgumentsAndMessages) {
    struct MessageCase {
        std::string_view text;
        std::string_view message;
    };
    // A token is named in its normalised form, so `×` appears as `*`. A line break inside
    // parentheses is skipped, which is why `(1` and a newline report the end of the input. Outside
    // them it starts a new statement: `x y )` says the bracket is unexpected, while the same
    // bracket on its own line says an expression was expected.
    const MessageCase cases[] = {
        {"1..2..3", "unexpected `..`"},
        {"1 +\n-2", "expected an expression, found `-`"},
        {"\xE2\x88\x9A", "expected an expression, found the end of the input"},
        {"f(a; b)", "expected `,` or `)`, found `;`"},
        {"(a, b; c)", "expected `)`, found `;`"},
        {"{a 1}", "expected `:`, found `1`"},
        {"{1: 2}", "expected a record key, found `1`"},
        {"{a: 1, b := 2}", "expected `:`, found `:=`"},
        {"{a: b := 2}", "expected `,` or `}`, found `:=`"},
        {"x.if()", "expected a method name after `.`, found `if`"},
        {"x.f", "a method call needs parentheses: `.f(...)`"},
        {"in", "`in` is a keyword and cannot be used here"},
        {"a b \"s\"", "unexpected a string"},
        {"[1 \xC3\x97]", "expected an expression, found `]`"},
        {"x \xC3\x97 \xC3\x97", "expected an expression, found `*`"},
        {"f(1.5@53 2", "two numbers side by side: write `*` between them"},
        {"(1\n", "expected `)`, found the end of the input"},
        {"x y )", "unexpected `)`"},
        {"x y\n)", "expected an expression, found `)`"},
        {"(`r` 2.5 7", "two numbers side by side: write `*` between them"},
    };
    for (const auto& c : cases) {
        auto r = parse_query(c.text);
        // ASSERT ends the test here if a text parses after all, because `r.error()` may be read
        // only from a failed result.
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().message, c.message) << c.text;
    }
    // The phrase arguments stay message references for re-rendering.
    auto r = parse_query("(x");
    ASSERT_FALSE(r);
    // `found` holds a message code and `expected` holds plain text. Comparing the arguments, not
    // the message, catches a change that turns the phrase into text too early but still renders
    // the same words.
    EXPECT_EQ(r.error().args.at("found"), DiagnosticArg::message("found.end_of_input"));
    EXPECT_EQ(r.error().args.at("expected"), DiagnosticArg::text("`)`"));
}

TEST(Parser, BracketsAndRecords) {
    // Separators decide what parentheses mean: a comma or none makes a tuple, a semicolon makes a
    // sequence, and the two may not be mixed, so `(a, b; c)` fails at 5..6. A single parenthesised
    // item stays a tuple instead of dissolving. Empty braces are a list, not a record. In `{a: 1
    // b: 2}` the missing comma is no error: the value runs on as a juxtaposition and then a `:`
    // comparison.
    const Case cases[] = {
        {"()", "(tuple)"},
        {"(x)", "(tuple x)"},
        {"(x,)", "(tuple x)"},
        {"(x, y, z)", "(tuple x y z)"},
        {"(x; y;)", "(seq x y)"},
        {"[]", "(list)"},
        {"[1, 2,]", "(list 1 2)"},
        {"{}", "(list)"},
        {"{a: 1}", "(record a:1)"},
        {"{a: 1, \"b c\": x => x, `d`: p -> q,}", "(record a:1 b c:(lambda [x] x) d:(rule p q))"},
        {"{if: 1}", "(record if:1)"},
        {"{a: 1 b: 2}", "(record a:(cmp (jux 1 b) : 2))"},
        {"(a, b; c)", "error token.expected 5..6"},
        {"{1: 2}", "error record.key 1..2"},
        {"{a 1}", "error token.expected 3..4"},
        {"{a: 1, b := 2}", "error token.expected 9..11"},
        {"{a: b := 2}", "error separator.expected 6..8"},
        {"(,)", "error expression.expected 1..2"},
    };
    check_all(cases);
}

TEST(Parser, CallsIndexingAndPostfixForms) {
    // A name touching `(` is a call; a space between them makes a juxtaposition with a tuple.
    // Brackets after a finished call juxtapose too, while a parenthesised lambda gives `apply`.
    // Indexing ignores the space. A prime on a bare name prints as `primed` and may take
    // arguments, with `args` telling `f''()` from `f''`; after brackets it prints as `prime`.
    // Touching `!!` is taken as a double factorial first, so `3!!!` is `!!` and then `!`.
    const Case cases[] = {
        {"f(x)", "(call f x)"},
        {"f (x)", "(jux f (tuple x))"},
        {"`f`(x)", "(call `f` x)"},
        {"f(x)(y)", "(jux (call f x) (tuple y))"},
        {"x[1](2)", "(jux (index x 1) (tuple 2))"},
        {"(x => x + 1)(2)", "(apply (tuple (lambda [x] (sum x + 1))) 2)"},
        {"(x)(2)", "(jux (tuple x) (tuple 2))"},
        {"2(x)", "(jux 2 (tuple x))"},
        {"f(a, b,)", "(call f a b)"},
        {"f()", "(call f)"},
        {"f(,)", "error expression.expected 2..3"},
        {"f(1,,2)", "error expression.expected 4..5"},
        {"f(a b)", "(call f (jux a b))"},
        {"f(a; b)", "error separator.expected 3..4"},
        {"[1, 2][0]", "(index (list 1 2) 0)"},
        {"x [0]", "(index x 0)"},
        {"m[1][2]", "(index (index m 1) 2)"},
        {"x.f(1, 2)", "(method x .f 1 2)"},
        {"x.`if`()", "(method x .`if`)"},
        {"x.f", "error method.parentheses 2..3"},
        {"x.f (1)", "error method.parentheses 2..5"},
        {"x.if()", "error method.name 2..4"},
        {"x.1", "error number.no_leading_digit 1..2"},
        {"x.(1)", "error method.name 2..3"},
        {"x.tg(1)", "(method x .tg 1)"},
        {"f'", "(primed1 f)"},
        {"f''", "(primed2 f)"},
        {"f' '", "(primed2 f)"},
        {"f'(x)", "(primed1 f args x)"},
        {"f''()", "(primed2 f args)"},
        {"f'(x)(y)", "(jux (primed1 f args x) (tuple y))"},
        {"(f)'", "(prime1 (tuple f))"},
        {"x'!", "(fact (primed1 x))"},
        {"3!!", "(fact2 3)"},
        {"3! !", "(fact (fact 3))"},
        {"3!!!", "(fact (fact2 3))"},
        {"f'(x)'", "(prime1 (primed1 f args x))"},
    };
    check_all(cases);
}

TEST(Parser, KeywordArgumentsOfBuiltins) {
    // A `name = value` argument becomes a keyword when the callee, written without backquotes, is
    // a builtin that accepts that name. Otherwise it stays a comparison, as with the unknown `h`,
    // the backquoted `solve`, or `z`, which `solve` does not accept. A list has no callee, so
    // `method = 1` is a comparison there as well.
    const Case cases[] = {
        // solve declares the keyword `domain`; method is an option keyword.
        {"solve(x^2 = 1, x, domain = real)", "(call solve (cmp (pow x 2) = 1) x (kw domain real))"},
        {"sin(x, method = 2)", "(call sin x (kw method 2))"},
        {"solve(x, z = 2)", "(call solve x (cmp z = 2))"},
        {"h(domain = 2)", "(call h (cmp domain = 2))"},
        {"`solve`(x, domain = real)", "(call `solve` x (cmp domain = real))"},
        {"series(f, x = 0, order = 4)", "(call series f (cmp x = 0) (kw order 4))"},
        {"x.solve(domain = real)", "(method x .solve (kw domain real))"},
        {"x.`solve`(domain = real)", "(method x .`solve` (cmp domain = real))"},
        {"[method = 1]", "(list (cmp method = 1))"},
        {"sin(x, method == 2)", "(call sin x (kw method 2))"},
        // A foreign spelling resolves before the keyword test.
        {"sen(x, method = 1)", "(call sin x (kw method 1))"},
    };
    check_all(cases);
}

TEST(Parser, ForeignSpellingsAndTheInputsOwnDefinitions) {
    // A spelling that the input itself defines is not translated, and the definition counts for
    // the entire text: `tg(1)` stays `tg` though `tg(x) := 1` comes after it. `sen (x) := 1` does
    // not define `sen`, because the space makes its left side a juxtaposition, so the later call
    // still becomes `sin`. Backquotes, or a use without a call, also leave the name alone.
    const Case cases[] = {
        {"sen(2)", "(call sin 2)"},
        {"tg(x) + arcsen(y)", "(sum (call tan x) + (call arcsin y))"},
        {"sen(x) := x^2; sen(2)", "(def (call sen x) (pow x 2)) ; (call sen 2)"},
        {"sen(2); sen := 3", "(call sen 2) ; (def sen 3)"},
        {"sen(2); tg(1); tg(x) := 1", "(call sin 2) ; (call tg 1) ; (def (call tg x) 1)"},
        {"sen (x) := 1; sen(2)", "(def (jux sen (tuple x)) 1) ; (call sin 2)"},
        {"`sen`(2)", "(call `sen` 2)"},
        {"sen", "sen"},
    };
    check_all(cases);
    // The spelling is kept in the span only.
    auto r = parse_query("sen(2)");
    ASSERT_TRUE(r);
    const auto* call = (*r)[0].as<node::Call>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->callee.start, 0u);
    EXPECT_EQ(call->callee.end, 3u);
}

// Offsets expected for the first statement of `text`, in bytes, with `end` one past the last byte.
struct SpanCase {
    std::string_view text;
    std::uint64_t start;
    std::uint64_t end;
};

TEST(Parser, NodeSpans) {
    // Spans include signs that leave no node behind: `--x` prints as x but covers 0..3.
    // Surrounding blanks are left out, so ` f(x) ` gives 1..5. The radical sign takes three bytes,
    // so a radical over x ends at 4.
    const SpanCase cases[] = {
        {"-x", 0, 2},     {"--x", 0, 3},    {"+ x", 0, 3},          {"(x)", 0, 3},
        {" f(x) ", 1, 5}, {"f'", 0, 2},     {"x!!", 0, 3},          {"a otherwise", 0, 11},
        {"not a", 0, 5},  {"x.f(1)", 0, 6}, {"m[1]", 0, 4},         {"(a) + b", 0, 7},
        {"1\n+ 2", 0, 1}, {"{}", 0, 2},     {"x => x", 0, 6},       {"\xE2\x88\x9Ax", 0, 4},
        {"a - -b", 0, 6}, {"[1, 2]", 0, 6}, {"(x => x)(1)", 0, 11}, {"\"s\" \xC3\x97 2", 0, 8},
    };
    for (const auto& c : cases) {
        auto r = parse_query(c.text);
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ((*r)[0].start, c.start) << c.text;
        EXPECT_EQ((*r)[0].end, c.end) << c.text;
    }
    auto two = parse_query("1\n+ 2");
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)[1].start, 2u);  // the sign widens the operand's span
    EXPECT_EQ((*two)[1].end, 5u);

    auto inner = parse_query("(a + b)");
    // The item spans `a + b` alone, bytes 1 to 6, without the parentheses that belong to the
    // tuple.
    const auto* tuple = (*inner)[0].as<node::Tuple>();
    EXPECT_EQ(tuple->items[0].start, 1u);
    EXPECT_EQ(tuple->items[0].end, 6u);

    auto kw = parse_query("sin(x, method = 2)");
    const auto* call = (*kw)[0].as<node::Call>();
    // A keyword argument spans its name, sign and value together: `method` starts at byte 7 and
    // the 2 ends at 17.
    EXPECT_EQ(call->args[1].start, 7u);
    EXPECT_EQ(call->args[1].end, 17u);

    auto rec = parse_query("{\"k\": 1}");
    const auto* record = (*rec)[0].as<node::Record>();
    // The key's span includes its quotes, three bytes from 1 to 4, although the key's text is held
    // without them.
    EXPECT_EQ(record->entries[0].key_start, 1u);
    EXPECT_EQ(record->entries[0].key_end, 4u);
}

TEST(Parser, ChildrenOfParsedTrees) {
    auto r = parse_query("a < b < c; x.f(1, 2); sin(x, method = 1)");
    ASSERT_TRUE(r);
    // Children are compared as printed text in order, so a swap fails as surely as a loss.
    auto texts = [](const Expr& e) {
        std::vector<std::string> out;
        for (const Expr* c : expr_children(e)) out.push_back(show(*c));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(texts((*r)[0]), (V{"a", "b", "c"}));
    EXPECT_EQ(texts((*r)[1]), (V{"x", "1", "2"}));
    const auto kw = expr_children((*r)[2]);
    ASSERT_EQ(kw.size(), 2u);
    // The call's two children are x and the keyword argument, whose own child is its value.
    // Neither the callee nor the name `method` appears as a child.
    EXPECT_EQ(texts(*kw[1]), (V{"1"}));
}

// ---- nesting limits, run on the checker's large stack ----

std::string parsed_on_big_stack(const std::string& text) {
    // The whole of `parsed` runs inside the call, so the tree is built, printed and destroyed on
    // the large stack and just a string comes back. An empty result gets its own text, so it
    // cannot pass for a parse error.
    auto r = call_with_stack(kParserStackBytes, [&] { return parsed(text); });
    return r ? *r : "thread failed";
}

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    for (std::size_t k = 0; k < n; ++k) out += s;
    return out;
}

// For n = 2 this gives `((1))`. The 1 sits at byte n, which is where the limit test expects its
// error.
std::string nested_parens(std::size_t n) { return repeat("(", n) + "1" + repeat(")", n); }

TEST(ParserNesting, ParenthesesLimit) {
    // A parenthesis costs two levels, one for the bracket and one for the expression inside it.
    // 499 pairs use 998 levels, while the 500th reaches 1000 and fails on the token after its
    // bracket, the 1 at byte 500.
    const std::string ok = parsed_on_big_stack(nested_parens(499));
    EXPECT_EQ(ok.substr(0, 12), "(tuple (tupl");
    EXPECT_EQ(parsed_on_big_stack(nested_parens(500)), "error nesting.too_deep 500..501");
    // More than 1000 open brackets are refused before parsing, at the 1001st.
    EXPECT_EQ(parsed_on_big_stack(repeat("[", 1001)), "error nesting.too_deep 1000..1001");
    // Exactly 1000 open brackets pass the count made beforehand, so parsing starts and is stopped
    // by its own level count at byte 500.
    EXPECT_EQ(parsed_on_big_stack(repeat("[", 1000)), "error nesting.too_deep 500..501");
    // The refusal comes before any descent, so this can run on the ordinary stack.
    auto r = parse_query(repeat("(", 1001));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "expression nests more than 1000 levels deep");
}

TEST(ParserNesting, NestedRecordsAtTheLimitFitTheCheckerStack) {
    // Braces cost one level each but the most calls per level: the deepest case.
    const std::string ok = repeat("{a: ", 999) + "1" + repeat("}", 999);
    EXPECT_EQ(parsed_on_big_stack(ok).substr(0, 10), "(record a:");
    // With four bytes per `{a: `, the 1000th brace is at byte 3996, and the error marks the key
    // after it, 3997..3998.
    const std::string over = repeat("{a: ", 1000) + "1" + repeat("}", 1000);
    EXPECT_EQ(parsed_on_big_stack(over), "error nesting.too_deep 3997..3998");
}

TEST(ParserNesting, NotLimit) {
    EXPECT_EQ(parsed_on_big_stack(repeat("not ", 999) + "x").substr(0, 10), "(not (not ");
    // The 1000th `not` fails at the token after it.
    EXPECT_EQ(parsed_on_big_stack(repeat("not ", 1000) + "x"), "error nesting.too_deep 4000..4001");
}

TEST(ParserNesting, ConditionalClauseLimit) {
    EXPECT_EQ(parsed_on_big_stack("a" + repeat(" otherwise", 999)).substr(0, 11), "(otherwise ");
    // Clauses wrap from the left, so the tree deepens with each one though no bracket is open. The
    // error covers the wrapped text from its start: one byte plus 1000 clauses of five gives
    // 0..5001.
    const std::string over = "a" + repeat(" if b", 1000);
    EXPECT_EQ(parsed_on_big_stack(over), "error nesting.too_deep 0.." + std::to_string(over.size()));
}

TEST(ParserNesting, OperatorAndPostfixChains) {
    // Each `^` and `√` costs a level; flat operators cost none.
    EXPECT_NE(parsed_on_big_stack(repeat("x^", 998) + "x").substr(0, 5), "error");
    EXPECT_EQ(parsed_on_big_stack(repeat("x^", 1000) + "x").substr(0, 22), "error nesting.too_deep");
    EXPECT_NE(parsed_on_big_stack(repeat("\xE2\x88\x9A", 999) + "x").substr(0, 5), "error");
    EXPECT_EQ(parsed_on_big_stack(repeat("\xE2\x88\x9A", 1000) + "x").substr(0, 22), "error nesting.too_deep");
    EXPECT_NE(parsed_on_big_stack("x" + repeat("!", 999)).substr(0, 5), "error");
    // Postfix forms count as levels too. The range runs from the operand to the end of the
    // offending index, and `[1]` is three bytes, which gives 3001.
    EXPECT_EQ(parsed_on_big_stack("x" + repeat("[1]", 1000)),
              "error nesting.too_deep 0.." + std::to_string(1 + 3 * 1000));
    EXPECT_EQ(parsed_on_big_stack(repeat("x -> ", 999) + "x").substr(0, 5), "(rule");
    EXPECT_EQ(parsed_on_big_stack(repeat("x := ", 1000) + "x").substr(0, 22), "error nesting.too_deep");
    // 20000 repetitions are far past the limit, yet `and`, `+` and `*` gather their operands in
    // flat nodes, so the depth does not grow and the ordinary stack is enough. The outermost node
    // is `and`, the loosest of the three.
    const std::string long_sum = "x" + repeat(" + x * y and z", 20000);
    EXPECT_EQ(parsed(long_sum).substr(0, 4), "(and");
}

// Counts the nodes on the longest path from `e` down to a leaf, both ends included, so a lone
// number gives 1. It recurses once per level, so trees near the limit should be walked on the
// large stack.
std::size_t tree_depth(const Expr& e) {
    std::size_t deepest = 0;
    for (const Expr* c : expr_children(e)) deepest = std::max(deepest, tree_depth(*c));
    return deepest + 1;
}

TEST(ParserNesting, MixedNestingAtTheLimitIsParsedWalkedAndReleased) {
    // Each round costs eight levels: `[` and its item, the call's argument,
    // `^`, the braces, the radical, and `(` with its expression.
    auto mixed = [](int rounds) {
        std::string text;
        for (int k = 0; k < rounds; ++k) text += "[f(-x^{a: \xE2\x88\x9A(";
        text += "1";
        // Closes the round's four brackets in reverse order. The `2` is a shallow sibling in the
        // list and does not change the depth, which is a maximum over children.
        for (int k = 0; k < rounds; ++k) text += ")}), 2]";
        return text;
    };
    auto run = [&](int rounds) {
        auto r = call_with_stack(kParserStackBytes, [&] {
            // The result is local to this lambda, so the deep tree is walked and released while
            // the large stack still exists. The returned string holds no part of it.
            auto parsed = parse_query(mixed(rounds));
            if (!parsed) return std::string(parsed.error().code);
            return std::to_string(tree_depth((*parsed)[0]));
        });
        return r ? *r : "thread failed";
    };
    // 124 rounds use 992 levels and give a tree 869 nodes deep, the last node being the 1. One
    // more round needs 1000 levels and is refused. Levels and nodes differ because the negation
    // adds a node but no level, while `[` and `(` cost two levels each.
    EXPECT_EQ(run(124), std::to_string(124 * 7 + 1));  // list, call, negate, power, record, radical, tuple
    EXPECT_EQ(run(125), "nesting.too_deep");
}

TEST(TokenizeChecked, ReportsOnlyTheBracketDepth) {
    // The string is unterminated, which this check leaves to others: it returns nothing, even with
    // 2000 brackets behind the quote.
    EXPECT_EQ(tokenize_checked("\"abc" + repeat("(", 2000)), std::nullopt);
    const auto deep = tokenize_checked(repeat("(", 1001));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->code, "nesting.too_deep");
    EXPECT_EQ(deep->start, 1000u);
    // Pairs side by side do not nest, so the depth stays at 1 however long the text is.
    EXPECT_EQ(tokenize_checked(repeat("()", 5000)), std::nullopt);
    EXPECT_EQ(tokenize_checked(repeat(")", 5000) + repeat("(", 1000)), std::nullopt);
    EXPECT_EQ(tokenize_checked("f(x"), std::nullopt);
}

// The arena parse reads the same tokens into the same trees, long texts (past a
// string's own buffer) included, and fails the same way; the trees outlive
// the tokens and go with the arena.
// The lexer's deepest count says too deep exactly when the depth check does,
// so a check may skip that walk over the tokens when the count is within bounds.
TEST(CheckBracketDepth, AgreesWithTheLexersDeepestCount) {
    // `deepest` is the highest number of brackets open at one moment, not a total. Closers without
    // a partner leave the count at zero rather than below it: five `)` followed by 1001 `{` still
    // give 1001. Brackets inside a string or a backquoted name are ignored, hence the 0 for that
    // case.
    const struct {
        std::string text;
        std::uint64_t deepest;
    } cases[] = {
        {"x", 0},
        {"f((a), [b, {c}])", 3},
        {"))((", 2},
        {")]}" + repeat("(", 3) + repeat(")", 9) + "(", 3},
        {"\"(((\" + `[[`", 0},
        {nested_parens(1000), 1000},
        {nested_parens(1001), 1001},
        {repeat(")", 5) + repeat("{", 1001), 1001},
        {repeat("([", 500) + repeat("])", 500) + repeat("(", 1000), 1000},
    };
    for (const auto& c : cases) {
        Lexer lexer(c.text);
        ASSERT_TRUE(tokenize(lexer)) << c.text.substr(0, 30);
        EXPECT_EQ(lexer.deepest, c.deepest) << c.text.substr(0, 30);
        // The comparison is strict: 1000 open brackets are still allowed and 1001 are not.
        EXPECT_EQ(check_bracket_depth(c.text, lexer.tokens).has_value(), lexer.deepest > kMaxNesting)
            << c.text.substr(0, 30);
    }
}

TEST(ParseTokens, InAnArenaGivesTheTreesOfParseQuery) {
    const std::string_view texts[] = {
        "a_rather_long_variable_name + `a raw name with spaces`(x)",
        "{\"a key longer than fifteen\": 0.12345678901234567890, k: [1, 2, 3]}",
        "f(x) := x^3 - 2*x + 1; f'(2) >= 0 and not (x in S)",
        "(x, y) => x^2 + y if x > 0; h := -y otherwise",
        "sum(1/k^2, k = 1..inf) <= pi^2/6; m[1][2] + sen(x)^2 + tg(x)! - (a + b)(c - d)",
        "plot(sin(x), x = -10..10, title = \"a title that is long enough\").show(2)",
        "f(x",
        "1 2",
        "a < b in c",
    };
    for (std::string_view text : texts) {
        std::string arena_parse;
        {
            // Declared before `statements`, the arena is destroyed after it, so the memory under
            // the trees lasts as long as they do.
            Arena arena;
            ExprList statements;
            std::optional<ParseDiagnostic> error;
            {
                // The tokens end with this inner scope, before the trees are printed. A tree that
                // still pointed into token storage would then be reading freed memory, so keep the
                // scope: without it the test no longer shows that trees stand on their own.
                auto tokens = tokenize(text);
                ASSERT_TRUE(tokens) << text;
                auto r = parse_tokens(text, *tokens, arena);
                if (r)
                    statements = std::move(*r);
                else
                    error = r.error();
            }
            // Formatted exactly as in `parsed`, because the two strings are compared whole.
            if (error) {
                arena_parse = "error " + std::string(error->code) + " " + std::to_string(error->start) + ".." +
                              std::to_string(error->end);
            }
            for (const Expr& s : statements) arena_parse += (arena_parse.empty() ? "" : " ; ") + show(s);
        }
        EXPECT_EQ(arena_parse, parsed(text)) << text;
    }
}

TEST(DescribeToken, WordsEveryKind) {
    // Nine written tokens give ten descriptions, as the list ends with an end-of-input token.
    auto lexed = tokenize("x `r s` 12 1.5 2.5@7 \"s\" \xC3\x97 \xE2\x88\x9A :=");
    ASSERT_TRUE(lexed);
    std::vector<std::string> words;
    for (const auto& t : *lexed) {
        const auto arg = describe_token(t);
        // A description is either literal text, already in backquotes, or a message code for
        // tokens described by a phrase, such as strings. The test collects both as plain words.
        if (const auto* s = std::get_if<std::string>(&arg.value)) {
            words.push_back(*s);
        } else {
            words.push_back(std::string(std::get<DiagnosticArg::Message>(arg.value).code));
        }
    }
    const std::vector<std::string> expected{"`x`",          "`r s`", "`12`",           "`1.5`", "`2.5@7`",
                                            "found.string", "`*`",   "`\xE2\x88\x9A`", "`:=`",  "found.end_of_input"};
    EXPECT_EQ(words, expected);
    // Built by hand, since the text above contains no line break.
    EXPECT_EQ(describe_token(Token{{}, {}, 0, 1, TokenKind::Newline, true, {}}),
              DiagnosticArg::message("found.end_of_line"));
}

// Every identifier of a parsed tree carries its entry; a foreign spelling's
// callee that of the name it stands for, as its text says.
void expect_resolved(const Expr& e) {
    const auto check = [](const Identifier& id) {
        // A backquoted name may lack a resolved reference, but its entry must still agree with a
        // lookup of its text.
        EXPECT_TRUE(id.ref.resolved() || id.raw) << id.text.view();
        EXPECT_EQ(entry_of(id), find_name(id.text)) << id.text.view();
    };
    // The tests are independent, and a node that matches none of them still has its children
    // visited below.
    if (const auto* s = e.as<node::Symbol>()) check(s->name);
    if (const auto* c = e.as<node::Call>()) check(c->callee);
    if (const auto* m = e.as<node::MethodCall>()) check(m->method);
    if (const auto* k = e.as<node::KeywordArgument>()) check(k->name);
    for_each_child(e, [](const Expr& child) { expect_resolved(child); });
}

TEST(Parser, IdentifiersCarryTheirVocabularyEntries) {
    auto r = parse_query("sen(x) + tg(y) + integrate(x, x, method = risch) + v.sin() + f'(2) + `cos`(pi)");
    ASSERT_TRUE(r);
    for (const Expr& statement : *r) expect_resolved(statement);
    const auto* sum = (*r)[0].as<node::Sum>();
    ASSERT_NE(sum, nullptr);
    const auto* sen = sum->terms[0].operand.as<node::Call>();
    ASSERT_NE(sen, nullptr);
    // The entry must be non-null before `builtin` is read. Comparing with the lookup of `sin`
    // shows that `sen` leads to the same builtin.
    ASSERT_NE(entry_of(sen->callee), nullptr);
    EXPECT_EQ(entry_of(sen->callee)->builtin, lookup_builtin("sin"));
}

}  // namespace
}  // namespace tessarin::syntax

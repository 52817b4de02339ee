/*
 * Checks two queries over expression trees: whether a tree holds a symbol of the user's own, and
 * which of the constants pi, e and i are called like functions on arguments that hold one. Small
 * builders put the trees together from the leaves up, each taking its parts by value and moving
 * them into the new node. No parser is involved, so a failure here points to the queries or the
 * tree types. The last test runs both queries on a very deep tree.
 */
#include "syntax/builtins_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tessarin::syntax {
namespace {

// Small builders: the trees are made by hand, spans do not matter here.
Identifier id(std::string text, bool raw = false) { return Identifier{std::move(text), 0, 0, raw, {}}; }
Expr make(Expr::Payload p) { return Expr(std::move(p), 0, 0); }
Expr sym(std::string name) { return make(node::Symbol{id(std::move(name))}); }
// A raw name is one written in backquotes; it counts as the user's own even when a built-in has
// the same name.
Expr raw_sym(std::string name) { return make(node::Symbol{id(std::move(name), true)}); }
Expr num(std::string text) { return make(node::Integer{std::move(text)}); }

// The items are pushed one by one, from left to right, so that each can be moved. A braced list
// would copy them instead.
template <class... A>
ExprList list(A... items) {
    ExprList out;
    (out.push_back(std::move(items)), ...);
    return out;
}
template <class... A>
Expr call(std::string name, A... args) {
    return make(node::Call{id(std::move(name)), list(std::move(args)...)});
}
template <class... A>
Expr raw_call(std::string name, A... args) {
    return make(node::Call{id(std::move(name), true), list(std::move(args)...)});
}
Expr plus(Expr a, Expr b) {
    std::vector<SumTerm> terms;
    terms.push_back(SumTerm{false, std::move(a)});
    terms.push_back(SumTerm{false, std::move(b)});
    return make(node::Sum{std::move(terms)});
}
Expr times(Expr a, Expr b) {
    std::vector<ProductFactor> factors;
    factors.push_back(ProductFactor{ProductOp::Times, std::move(a)});
    factors.push_back(ProductFactor{ProductOp::Times, std::move(b)});
    return make(node::Product{std::move(factors)});
}
Expr power(Expr a, Expr b) { return make(node::Power{box(std::move(a)), box(std::move(b))}); }
// The node stores the body before the parameters, the reverse of this builder's order; keyword()
// below swaps its two parts in the same way.
Expr lambda(std::string param, Expr body) {
    return make(node::Lambda{box(std::move(body)), std::vector<Identifier>{id(std::move(param))}});
}
Expr keyword(std::string name, Expr value) {
    return make(node::KeywordArgument{box(std::move(value)), id(std::move(name))});
}
Expr record(std::string key, Expr value) {
    std::vector<RecordEntry> entries;
    entries.push_back(RecordEntry{std::move(key), 0, 0, std::move(value)});
    return make(node::Record{std::move(entries)});
}

TEST(HasFreeSymbol, NamesOfTheUsersOwn) {
    // `text` appears in failure messages only and is never parsed, so it has to be kept in step
    // with the tree by hand.
    struct Case {
        const char* text;
        Expr tree;
        bool expected;
    };
    // Called names, keyword names and record keys do not count, so f(2), g(x = 1) and {x: 1} hold
    // no free symbol. A lambda's parameter does count where the body uses it: x => x^2 is true, x
    // => pi false.
    Case cases[] = {
        {"sin(pi)", call("sin", sym("pi")), false},
        {"2 + e", plus(num("2"), sym("e")), false},
        {"sin(t)", call("sin", sym("t")), true},
        {"`sin`", raw_sym("sin"), true},
        {"x => x^2", lambda("x", power(sym("x"), num("2"))), true},
        {"x => pi", lambda("x", sym("pi")), false},
        {"f(2)", call("f", num("2")), false},
        {"g(x = 1)", call("g", keyword("x", num("1"))), false},
        {"{x: 1}", record("x", num("1")), false},
        {"{k: y}", record("k", sym("y")), true},
        {"beta + otherwise", plus(sym("beta"), sym("otherwise")), true},
        {"infinity * automatic", times(sym("infinity"), sym("automatic")), false},
        {"Pi", sym("Pi"), true},
    };
    for (const Case& c : cases) EXPECT_EQ(has_free_symbol(c.tree), c.expected) << c.text;
}

TEST(CollectConstantsCalled, ConstantsCalledAsFunctions) {
    // Each call starts with an empty list, so the cases do not affect one another.
    auto collect = [](const Expr& tree) {
        std::vector<std::string_view> out;
        collect_constants_called(tree, out);
        return out;
    };
    using V = std::vector<std::string_view>;
    // Only i is reported, because the argument of e is the number 2 and holds no free symbol.
    EXPECT_EQ(collect(plus(call("i", sym("t")), call("e", num("2")))), V{"i"});
    EXPECT_EQ(collect(times(call("pi", sym("x")), call("pi", sym("y")))), V{"pi"});
    EXPECT_EQ(collect(raw_call("i", sym("t"))), V{});
    // The outer call is listed before the inner one, and t counts for both. The extra parentheses
    // keep the macro from splitting its argument at the comma.
    EXPECT_EQ(collect(call("i", call("e", sym("t")))), (V{"i", "e"}));
    EXPECT_EQ(collect(call("sin", call("e", sym("t")))), V{"e"});
    EXPECT_EQ(collect(call("inf", sym("t"))), V{});  // only pi, e and i
    EXPECT_EQ(collect(call("pi", call("e", num("1")))), V{});

    // x.e(): the receiver holds the free symbol.
    EXPECT_EQ(collect(make(node::MethodCall{box(sym("x")), id("e"), {}})), V{"e"});
    // e''(x) is a call; e' without arguments is not.
    EXPECT_EQ(collect(make(node::PrimedCall{2, list(sym("x")), id("e")})), V{"e"});
    EXPECT_EQ(collect(make(node::PrimedCall{1, std::nullopt, id("e")})), V{});

    // A name already in the list is not added again.
    std::vector<std::string_view> out{"pi"};
    // The query adds to the list it is given and does not clear it, so results from several trees
    // can be gathered.
    collect_constants_called(call("pi", sym("x")), out);
    EXPECT_EQ(out, V{"pi"});
}

TEST(TreeQueries, DeepTreesDoNotExhaustTheStack) {
    Expr tree = sym("x");
    // Each round wraps the tree once more. A walk that called itself per level would need 200000
    // frames, about 20 MB at 100 bytes each, so the queries have to work without such recursion.
    // The same goes for destroying the tree when the test ends.
    for (int n = 0; n < 200000; ++n) tree = make(node::Negate{box(std::move(tree))});
    EXPECT_TRUE(has_free_symbol(tree));
    // The only free symbol lies at the very bottom, so the query has to go through every level
    // before it can report i.
    tree = call("i", std::move(tree));
    std::vector<std::string_view> out;
    collect_constants_called(tree, out);
    EXPECT_EQ(out, std::vector<std::string_view>{"i"});
}

}  // namespace
}  // namespace tessarin::syntax

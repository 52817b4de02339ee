#include "syntax/expr.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "syntax/big_stack.hpp"
#include "tests/syntax/expr_print.hpp"

namespace tessarin::syntax {
namespace {

using testing::show;

Expr symbol_at(std::string name, Offset at = 0) {
    const auto end = static_cast<Offset>(at + name.size());
    return Expr(node::Symbol{Identifier{name, at, end, false, {}}}, at, end);
}
Expr integer(std::string text) { return Expr(node::Integer{std::move(text)}, 0, 1); }

std::vector<std::string> child_texts(const Expr& e) {
    std::vector<std::string> out;
    for (const Expr* c : expr_children(e)) out.push_back(show(*c));
    return out;
}

TEST(Expr, ChildrenInSourceOrder) {
    using V = std::vector<std::string>;
    ExprList args;
    args.push_back(integer("1"));
    args.push_back(integer("2"));
    const Expr method(node::MethodCall{box(symbol_at("x")), Identifier{"f", 2, 3, false, {}}, std::move(args)}, 0, 9);
    EXPECT_EQ(child_texts(method), (V{"x", "1", "2"}));

    std::vector<ComparisonLink> links;
    links.push_back({ComparisonOp::Less, symbol_at("b")});
    links.push_back({ComparisonOp::LessEqual, symbol_at("c")});
    const Expr chain(node::Comparison{box(symbol_at("a")), std::move(links)}, 0, 9);
    EXPECT_EQ(child_texts(chain), (V{"a", "b", "c"}));

    std::vector<RecordEntry> entries;
    entries.push_back({"k", 1, 2, integer("1")});
    const Expr record(node::Record{std::move(entries)}, 0, 6);
    EXPECT_EQ(child_texts(record), (V{"1"}));

    const Expr bare(node::PrimedCall{1, std::nullopt, Identifier{"f", 0, 1, false, {}}}, 0, 2);
    EXPECT_TRUE(expr_children(bare).empty());
    const Expr called(node::PrimedCall{1, ExprList{}, Identifier{"f", 0, 1, false, {}}}, 0, 4);
    EXPECT_TRUE(expr_children(called).empty());

    const Expr lambda(node::Lambda{box(symbol_at("x")), {Identifier{"x", 0, 1, false, {}}}}, 0, 6);
    EXPECT_EQ(child_texts(lambda), (V{"x"}));
    EXPECT_TRUE(expr_children(symbol_at("x")).empty());
}

TEST(Expr, MoveKeepsTheTreeAndAssignmentReleasesTheOldOne) {
    Expr a(node::Negate{box(symbol_at("x"))}, 0, 2);
    Expr b = std::move(a);
    EXPECT_EQ(show(b), "(neg x)");
    b = Expr(node::Not{box(symbol_at("y"))}, 0, 5);
    EXPECT_EQ(show(b), "(not y)");
    EXPECT_EQ(b.kind(), ExprKind::Not);
}

// A chain of `depth` nodes alternating boxed and listed children.
Expr deep_chain(std::size_t depth) {
    Expr e = symbol_at("x");
    for (std::size_t k = 0; k < depth; ++k) {
        if (k % 3 == 0) {
            e = Expr(node::Negate{box(std::move(e))}, 0, 1);
        } else if (k % 3 == 1) {
            ExprList items;
            items.push_back(std::move(e));
            e = Expr(node::Tuple{std::move(items)}, 0, 1);
        } else {
            std::vector<SumTerm> terms;
            terms.push_back({false, std::move(e)});
            terms.push_back({true, integer("1")});
            e = Expr(node::Sum{std::move(terms)}, 0, 1);
        }
    }
    return e;
}

TEST(Expr, ReleasesVeryDeepTreesOnAnOrdinaryStack) {
    // Far deeper than the parser allows; releasing it recursively would take several frames of
    // at least 16 bytes a level, more than an ordinary 8 MiB stack holds.
    Expr e = deep_chain(500'000);
    EXPECT_EQ(e.kind(), ExprKind::Tuple);
}

TEST(Expr, ReleasesDeepTreesOnASmallStack) {
    auto ran = run_with_stack(std::size_t{256} << 10, [] { Expr e = deep_chain(200'000); });
    EXPECT_TRUE(ran);
}

// A list in an arena grows where it stands only while nothing was placed after
// it; two lists growing in turn never overlap, and long texts survive the moves.
TEST(ArenaList, GrowsInPlaceOnlyWhenLastAndKeepsItsItems) {
    Arena arena;
    ExprList alone(&arena);
    alone.push_back(symbol_at("first_name_longer_than_a_buffer"));
    const Expr* start = alone.data();
    for (int k = 0; k < 40; ++k) alone.emplace_back(integer(std::to_string(k)));
    EXPECT_EQ(alone.data(), start);

    ExprList left(&arena), right(&arena);
    for (int k = 0; k < 100; ++k) {
        left.emplace_back(symbol_at("left_name_longer_than_a_buffer_" + std::to_string(k)));
        right.emplace_back(integer(std::to_string(k)));
    }
    ASSERT_EQ(left.size(), 100u);
    ASSERT_EQ(right.size(), 100u);
    for (int k = 0; k < 100; ++k) {
        EXPECT_EQ(show(left[k]), "left_name_longer_than_a_buffer_" + std::to_string(k));
        EXPECT_EQ(show(right[k]), std::to_string(k));
    }
    EXPECT_EQ(show(alone.front()), "first_name_longer_than_a_buffer");
    EXPECT_EQ(show(alone.back()), "39");
}

// A long list whose every item is followed by a node of its own (as the terms
// of a long sum are): the room each move leaves is filled by later nodes and
// lists, so the arena stays near what the live nodes take, and nothing placed
// there overlaps what still lives.
TEST(ArenaList, RoomLeftByAMovedListIsUsedAgain) {
    constexpr int kItems = 5000;
    Arena arena;
    ExprList terms(&arena), sides(&arena);
    std::vector<ExprBox> boxes;
    for (int k = 0; k < kItems; ++k) {
        terms.emplace_back(integer(std::to_string(k)));
        boxes.push_back(box(&arena, symbol_at("boxed_name_longer_than_a_buffer_" + std::to_string(k))));
        if (k % 3 == 0) sides.emplace_back(integer("s" + std::to_string(k)));
    }
    for (int k = 0; k < kItems; ++k) {
        ASSERT_EQ(show(terms[k]), std::to_string(k));
        ASSERT_EQ(show(*boxes[k]), "boxed_name_longer_than_a_buffer_" + std::to_string(k));
    }
    for (std::size_t k = 0; k < sides.size(); ++k) ASSERT_EQ(show(sides[k]), "s" + std::to_string(3 * k));
    // The live storage: the two lists at their capacity and the boxes. The
    // dead copies of both lists, left unused, would add two thirds to it.
    const std::size_t live = (8192 + 2048) * sizeof(Expr) + kItems * sizeof(Expr);
    EXPECT_LT(arena.bytes_placed(), live + live / 2);
}

TEST(BigStack, RunsWorkAndCarriesResultsAndExceptions) {
    auto r = call_with_stack(kParserStackBytes, [] { return 41 + 1; });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 42);
    EXPECT_THROW((void)run_with_stack(kParserStackBytes, [] { throw std::runtime_error("boom"); }), std::runtime_error);
}

// The waiting thread's own work runs while the new thread runs (the new one
// waits for it here), and a failure in it comes after the new thread is done.
TEST(BigStack, CallerWorksWhileTheThreadRuns) {
    std::promise<void> caller_ran;
    bool seen_in_time = false;
    auto ran = run_with_stack(
        kParserStackBytes,
        [&] { seen_in_time = caller_ran.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready; },
        [&] { caller_ran.set_value(); });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(seen_in_time);

    bool work_done = false;
    EXPECT_THROW((void)run_with_stack(
                     kParserStackBytes, [&] { work_done = true; }, [] { throw std::runtime_error("caller"); }),
                 std::runtime_error);
    EXPECT_TRUE(work_done);
}

}  // namespace
}  // namespace tessarin::syntax

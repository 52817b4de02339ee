/*
 * Moves, places and releases the nodes of a syntax tree whose children are owned on the heap or
 * sit in an arena. Destruction flattens heap-owned children into a work list, and both move
 * assignments rely on it by handing the old value to a local. Placing a node in an arena also
 * hands over its heap-held texts, since no destructor will run there to free them.
 */
#include "syntax/expr.hpp"

#include <cstddef>
#include <new>
#include <type_traits>

namespace tessarin::syntax {
namespace {

bool owns_children(Expr& e) {
    bool any = false;
    detail::visit_children(e.payload, [&](Expr&, bool owned) { any |= owned; });
    return any;
}

// Moves every heap-owned child of `e` into `out`; `e` is left without such
// children, so its own destruction is shallow. Children in an arena stay.
void take_children(Expr& e, std::vector<Expr>& out) {
    detail::visit_children(e.payload, [&](Expr& child, bool owned) {
        // The moved-from child stays in its parent as a shell with null boxes and empty lists, so
        // destroying the parent nests only a fixed few levels, whatever the depth.
        if (owned) out.push_back(std::move(child));
    });
}

void adopt_identifier(Arena& arena, Identifier& id) { arena.adopt(id.text); }

}  // namespace
Expr::Expr() : payload(node::Integer{}) {}
Expr::Expr(Payload p, std::uint64_t s, std::uint64_t e)
    : payload(std::move(p)), start(narrow_offset(s)), end(narrow_offset(e)) {}
Expr::Expr(Expr&& other) noexcept = default;

Expr& Expr::operator=(Expr&& other) noexcept {
    if (this != &other) {
        Expr old(std::move(*this));  // released iteratively by its destructor
        // `other` may lie below this node, as in `e = std::move(*e.as<node::Negate>()->operand)`;
        // `old` keeps it alive until its payload and span are taken.
        payload = std::move(other.payload);
        start = other.start;
        end = other.end;
    }
    return *this;
}

Expr::~Expr() {
    // Leaves come first among the kinds and have no children.
    if (payload.index() <= static_cast<std::size_t>(ExprKind::Symbol) || !owns_children(*this)) return;
    std::vector<Expr> pending;
    take_children(*this, pending);
    while (!pending.empty()) {
        // Moved to a local first, because `take_children` grows `pending` and may relocate its
        // elements.
        Expr e = std::move(pending.back());
        pending.pop_back();
        take_children(e, pending);
    }
}

ExprBox& ExprBox::operator=(ExprBox&& other) noexcept {
    if (this != &other) {
        ExprBox old(std::move(*this));
        bits_ = std::exchange(other.bits_, 0);
    }
    return *this;
}

ExprBox::~ExprBox() {
    // A null box also counts as owned, its tag bit being clear; deleting null does nothing.
    if (owned()) delete get();
}

ExprBox box(Expr e) { return ExprBox::on_heap(new Expr(std::move(e))); }

ExprBox box(Arena* arena, Expr&& e) {
    if (arena == nullptr) return box(std::move(e));
    Expr* placed = ::new (static_cast<void*>(arena->allocate_array<Expr>(1))) Expr(std::move(e));
    adopt_texts(*arena, *placed);
    return ExprBox::in_arena(placed);
}

ExprBox empty_box(Arena* arena) {
    if (arena == nullptr) return ExprBox::on_heap(new Expr());
    // Nothing to adopt yet: the default node is an Integer with an empty text, held in place.
    return ExprBox::in_arena(::new (static_cast<void*>(arena->allocate_array<Expr>(1))) Expr());
}

std::vector<const Expr*> expr_children(const Expr& e) {
    std::vector<const Expr*> out;
    for_each_child(e, [&](const Expr& child) { out.push_back(&child); });
    return out;
}

// Record keys and Lambda parameters are absent here because `NodeList::emplace_back` hands them
// over as each element enters its list.
void adopt_texts(Arena& arena, Expr& e) {
    std::visit(
        [&](auto& n) {
            using T = std::remove_cvref_t<decltype(n)>;
            if constexpr (std::is_same_v<T, node::Integer> || std::is_same_v<T, node::Decimal> ||
                          std::is_same_v<T, node::String>) {
                arena.adopt(n.text);
            } else if constexpr (std::is_same_v<T, node::BigNumber>) {
                arena.adopt(n.digits);
            } else if constexpr (std::is_same_v<T, node::Symbol>) {
                adopt_identifier(arena, n.name);
            } else if constexpr (std::is_same_v<T, node::Call> || std::is_same_v<T, node::PrimedCall>) {
                adopt_identifier(arena, n.callee);
            } else if constexpr (std::is_same_v<T, node::MethodCall>) {
                adopt_identifier(arena, n.method);
            } else if constexpr (std::is_same_v<T, node::KeywordArgument>) {
                adopt_identifier(arena, n.name);
            }
        },
        e.payload);
}

void adopt_texts(Arena& arena, Identifier& id) { adopt_identifier(arena, id); }
void adopt_texts(Arena& arena, RecordEntry& entry) {
    arena.adopt(entry.key);
    adopt_texts(arena, entry.value);
}
// The operand is held by value, not boxed, so its texts are handed over with the term.
void adopt_texts(Arena& arena, SumTerm& t) { adopt_texts(arena, t.operand); }
void adopt_texts(Arena& arena, ProductFactor& f) { adopt_texts(arena, f.operand); }
void adopt_texts(Arena& arena, ComparisonLink& l) { adopt_texts(arena, l.operand); }

}  // namespace tessarin::syntax

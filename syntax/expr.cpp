#include "syntax/expr.hpp"

#include <type_traits>

namespace tessarin::syntax {
namespace {

template <class... F> struct Overload : F... { using F::operator()...; };
template <class... F> Overload(F...) -> Overload<F...>;

template <class T> constexpr bool is_leaf =
    std::is_same_v<T, node::Integer> || std::is_same_v<T, node::Decimal> || std::is_same_v<T, node::BigNumber> ||
    std::is_same_v<T, node::String> || std::is_same_v<T, node::Symbol>;

// Calls `on(Expr&)` for every direct child in source order.
template <class Payload, class On> void for_each_child(Payload& payload, On&& on) {
  std::visit(
      [&](auto& n) {
        using T = std::remove_cvref_t<decltype(n)>;
        auto one = [&](auto& b) { if (b) on(*b); };
        auto list = [&](auto& l) { for (auto& x : l) on(x); };
        if constexpr (is_leaf<T>) {
        } else if constexpr (std::is_same_v<T, node::Tuple> || std::is_same_v<T, node::Sequence> ||
                             std::is_same_v<T, node::List>) {
          list(n.items);
        } else if constexpr (std::is_same_v<T, node::Record>) {
          for (auto& entry : n.entries) on(entry.value);
        } else if constexpr (std::is_same_v<T, node::Call>) {
          list(n.args);
        } else if constexpr (std::is_same_v<T, node::PrimedCall>) {
          if (n.args) list(*n.args);
        } else if constexpr (std::is_same_v<T, node::Apply>) {
          one(n.function), list(n.args);
        } else if constexpr (std::is_same_v<T, node::MethodCall>) {
          one(n.receiver), list(n.args);
        } else if constexpr (std::is_same_v<T, node::Index>) {
          one(n.target), list(n.indices);
        } else if constexpr (std::is_same_v<T, node::Factorial> || std::is_same_v<T, node::Prime> ||
                             std::is_same_v<T, node::Negate> || std::is_same_v<T, node::Not> ||
                             std::is_same_v<T, node::Radical>) {
          one(n.operand);
        } else if constexpr (std::is_same_v<T, node::Power>) {
          one(n.base), one(n.exponent);
        } else if constexpr (std::is_same_v<T, node::Juxtaposition>) {
          list(n.factors);
        } else if constexpr (std::is_same_v<T, node::Product>) {
          for (auto& f : n.factors) on(f.operand);
        } else if constexpr (std::is_same_v<T, node::Sum>) {
          for (auto& t : n.terms) on(t.operand);
        } else if constexpr (std::is_same_v<T, node::Range>) {
          one(n.from), one(n.to);
        } else if constexpr (std::is_same_v<T, node::Comparison>) {
          one(n.first);
          for (auto& l : n.links) on(l.operand);
        } else if constexpr (std::is_same_v<T, node::And> || std::is_same_v<T, node::Or>) {
          list(n.operands);
        } else if constexpr (std::is_same_v<T, node::Rule> || std::is_same_v<T, node::Definition>) {
          one(n.lhs), one(n.rhs);
        } else if constexpr (std::is_same_v<T, node::Lambda>) {
          one(n.body);
        } else if constexpr (std::is_same_v<T, node::If>) {
          one(n.value), one(n.condition);
        } else if constexpr (std::is_same_v<T, node::Otherwise> || std::is_same_v<T, node::KeywordArgument>) {
          one(n.value);
        } else {
          static_assert(sizeof(T) == 0, "every node kind lists its children");
        }
      },
      payload);
}

bool has_children(Expr& e) {
  bool any = false;
  for_each_child(e.payload, [&](Expr&) { any = true; });
  return any;
}

// Moves every child of `e` into `out`; `e` is left without children, so its
// own destruction is shallow.
void take_children(Expr& e, std::vector<Expr>& out) {
  for_each_child(e.payload, [&](Expr& child) { out.push_back(std::move(child)); });
}

}  // namespace

Expr::Expr() : payload(node::Integer{}) {}
Expr::Expr(Payload p, std::uint64_t s, std::uint64_t e) : payload(std::move(p)), start(s), end(e) {}
Expr::Expr(Expr&& other) noexcept = default;

Expr& Expr::operator=(Expr&& other) noexcept {
  if (this != &other) {
    Expr old(std::move(*this));  // released iteratively by its destructor
    payload = std::move(other.payload);
    start = other.start;
    end = other.end;
  }
  return *this;
}

Expr::~Expr() {
  if (!has_children(*this)) return;
  std::vector<Expr> pending;
  take_children(*this, pending);
  while (!pending.empty()) {
    Expr e = std::move(pending.back());
    pending.pop_back();
    take_children(e, pending);
  }
}

ExprBox box(Expr e) { return std::make_unique<Expr>(std::move(e)); }

std::vector<const Expr*> expr_children(const Expr& e) {
  std::vector<const Expr*> out;
  for_each_child(e.payload, [&](const Expr& child) { out.push_back(&child); });
  return out;
}

}  // namespace tessarin::syntax

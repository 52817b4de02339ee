#pragma once

// How the layout reaches the nodes of a syntax tree. Kept in one place so the
// layout depends only on a node's kind, payload and children, not on how the
// tree holds them.

#include <span>

#include "syntax/expr.hpp"

namespace tessarin::ui::math {

/// A run of sibling nodes.
using Nodes = std::span<const syntax::Expr>;

inline const syntax::Expr& child(const syntax::ExprBox& b) { return *b; }
inline Nodes nodes(const syntax::ExprList& list) { return Nodes(list.data(), list.size()); }

/// The node without its parentheses: one-item Tuples replaced by their item
/// until something else is left.
inline const syntax::Expr& unwrap(const syntax::Expr& e) {
    const syntax::Expr* at = &e;
    while (const auto* t = at->as<syntax::node::Tuple>()) {
        if (t->items.size() != 1) break;
        at = &t->items.front();
    }
    return *at;
}

}  // namespace tessarin::ui::math

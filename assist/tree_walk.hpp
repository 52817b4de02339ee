#pragma once

// A walk over every node of a syntax tree without recursion, so that the depth
// of a tree costs no stack.

#include <algorithm>
#include <cstddef>
#include <vector>

#include "syntax/expr.hpp"

namespace tessarin::assist {

/// Calls `visit(node)` for `root` and every node below it, each node before its
/// children, children in source order. `visit` returns false to end the walk;
/// the result is false when it did.
template <class Visit>
bool visit_preorder(const syntax::Expr& root, Visit&& visit) {
    std::vector<const syntax::Expr*> work{&root};
    while (!work.empty()) {
        const syntax::Expr* n = work.back();
        work.pop_back();
        if (!visit(*n)) return false;
        const std::size_t mark = work.size();
        syntax::for_each_child(*n, [&](const syntax::Expr& child) { work.push_back(&child); });
        std::reverse(work.begin() + static_cast<std::ptrdiff_t>(mark), work.end());
    }
    return true;
}

}  // namespace tessarin::assist

#pragma once

// The two-dimensional layout of query-language expressions: one syntax-tree
// node becomes a `MathBox`, in stacked mode (fractions over a bar, bounds over
// and under big operators) or in one-line mode (every box one row high).
//
// Declared apart from their definitions (node_layout.cpp), which reach the
// notations and scripts, so that those include only this interface.
//
// The layout recurses once per nesting level of the tree, as the parser does,
// so trees of outside input are laid out on the parser's large stack
// (`syntax::call_with_stack` with `syntax::kParserStackBytes`).

#include <cstddef>
#include <limits>

#include "src/ui/math/box.hpp"
#include "src/ui/math/tree.hpp"
#include "syntax/expr.hpp"

namespace tessarin::ui::math {

/// The mode handed down the layout, and whether a stacked layout has grown
/// too tall to be kept.
struct MathContext {
    bool stacked = false;
    /// The tallest stacked picture that is kept. A box never has fewer rows
    /// than a box inside it, so once one is taller the whole picture will be
    /// thrown away: the layout then stops building it.
    std::size_t max_rows = std::numeric_limits<std::size_t>::max();
    /// Set once a stacked box was taller than `max_rows`; from then on every
    /// node is an empty box, and the picture is not to be used.
    mutable bool too_tall = false;

    /// Whether the layout has given up: `box` (stacked) is taller than
    /// `max_rows`, or an earlier box was.
    bool gives_up(const MathBox& box) const {
        if (stacked && box.lines.size() > max_rows) too_tall = true;
        return too_tall;
    }
};

/// The box of one node. `top` is set only for the root of a whole statement:
/// then the signs between the operands of an outermost sum, product or
/// comparison allow a line break before them. Never fails; once the context
/// gives up, an empty box.
MathBox layout_node(const MathContext& ctx, const syntax::Expr& e, bool top = false);

/// The nodes laid out and joined with ", ", without brackets.
MathBox layout_items(const MathContext& ctx, Nodes items);

/// `layout_items` in round brackets.
MathBox layout_list(const MathContext& ctx, Nodes items);

/// The node laid out, in round brackets when it binds like a sum or looser.
MathBox layout_operand(const MathContext& ctx, const syntax::Expr& e);

/// The nodes side by side with `keyword` (Keyword) between neighbours; no
/// operand is bracketed.
MathBox layout_chain(const MathContext& ctx, Nodes operands, std::string_view keyword);

/// The node laid out, in round brackets when it binds looser than `level`.
MathBox wrap_below(const MathContext& ctx, const syntax::Expr& e, int level);

}  // namespace tessarin::ui::math

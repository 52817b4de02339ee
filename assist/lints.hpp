#pragma once

// The call and keyword lints: function names used as values, constants
// called, arguments in slots the function has, keywords that exist and are
// given once, piecewise cases in order, argument counts with usage forms, and
// the range checks of number literals.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assist/lint_diagnostic.hpp"
#include "syntax/builtins.hpp"
#include "syntax/expr.hpp"

namespace tessarin::assist {

/// What one argument contributes to argument counting: one ordinary argument,
/// or a list (also an argument form that fills several roles, like x = a..b).
struct ArgShape {
    bool list = false;
    std::size_t count = 1;
    static ArgShape scalar() { return {}; }
    static ArgShape list_of(std::size_t n) { return {true, n}; }
    bool operator==(const ArgShape&) const = default;
};

/// A finding not yet turned into a `Diagnostic`.
struct PendingLint {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    const LintMessage* entry = nullptr;
    LintArgs args;
};

/// Continue with a shape, or stop the walk of the whole query with one finding.
using LintOutcome = std::variant<ArgShape, PendingLint>;

/// The walk's state, shared by every statement of one query.
struct LintContext {
    std::vector<std::string> scope;    ///< names bound here; never taken for built-ins
    std::vector<PendingLint> pending;  ///< argument-count findings, in the order found
    std::span<const syntax::Expr> statements;
    /// Which of pi, e and i the query calls as its own function; filled on first need.
    std::optional<std::vector<std::string_view>> own_constant_functions;
    std::size_t depth = 0;  ///< nesting of the walk, bounded so no tree can exhaust the stack
};

/// A walk deeper than any tree the parser builds stops with `nesting_limit`,
/// so a tree made some other way cannot exhaust the checker's stack.
inline constexpr std::size_t kMaxLintDepth = 4000;

/// Lints one node. `allow_function_name`: a bare built-in name may stand here
/// as a value (arguments, whole statements, case values, rule sides, bodies).
LintOutcome lint_expression(LintContext& cx, const syntax::Expr& e, bool allow_function_name);

/// The walk of an arithmetic operand: looks through negation, powers,
/// juxtapositions, products and sums.
LintOutcome lint_children(LintContext& cx, const syntax::Expr& e);

/// The checks of a call or method call (receiver first among `args`).
LintOutcome lint_node(LintContext& cx, const syntax::Identifier& callee, std::span<const syntax::Expr* const> args,
                      std::uint64_t start, std::uint64_t end);

/// The argument checks of a call of an ordinary built-in, `callee.builtin`.
LintOutcome lint_call(LintContext& cx, const syntax::NameEntry& callee, std::span<const syntax::Expr* const> args,
                      std::uint64_t start, std::uint64_t end);

/// The literal and structural constructors (add, mul, bigfloat, ...); the
/// arguments are already walked.
LintOutcome lint_literal_call(std::string_view name, std::span<const syntax::Expr* const> args, std::uint64_t start,
                              std::uint64_t end);

/// The argument-count finding's key and arguments.
std::pair<const LintMessage*, LintArgs> usage_forms(std::string_view surface, std::string_view canonical,
                                                    std::uint64_t n, std::uint64_t least, std::uint64_t most);

/// Appends the names of the symbols (not raw) in a symbol, tuple or list.
void collect_bound_symbols(const syntax::Expr& e, std::vector<std::string>& out);

/// A pending finding as a diagnostic, offsets saturated to 32 bits.
Diagnostic pending_diagnostic(Severity severity, PendingLint lint);

}  // namespace tessarin::assist

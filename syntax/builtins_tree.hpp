#pragma once

// Two questions about a syntax tree that need the built-in vocabulary: does it
// hold a name of the user's own, and which of the constants pi, e and i does it
// call as if they were the user's functions.

#include <string_view>
#include <vector>

#include "syntax/expr.hpp"

namespace tessarin::syntax {

/// True when some `Symbol` in `tree` is raw (written in backticks) or has a
/// name that `is_reserved_name` does not reserve. Called names, keyword names,
/// record keys and lambda parameter names are not symbols; a lambda's body is.
bool has_free_symbol(const Expr& tree);

/// Appends "pi", "e" or "i" (each at most once, in walk order) to `out` for
/// each of those constants that `tree` calls, as a `Call`, a `PrimedCall` with
/// arguments or a `MethodCall` of a name not in backticks, with an argument
/// (for a method call: the receiver or an argument) that holds a free symbol.
/// So in `i(t) + e(2)` only `i` is the user's own function.
void collect_constants_called(const Expr& tree, std::vector<std::string_view>& out);

}  // namespace tessarin::syntax

#pragma once

// The generated rows behind syntax/builtins.hpp. builtin_data.cpp is produced by
// gen_builtin_data.py from builtin_data.in.txt; use the look-ups of
// builtins.hpp rather than these.

#include <span>

#include "syntax/builtins.hpp"

namespace tessarin::syntax::detail {

/// The 895 entries of the function table, in table order.
std::span<const BuiltinFunction> builtin_function_rows();

/// The 324 rows of the argument-count table, sorted by name in byte order.
std::span<const ArityRow> arity_rows();

/// How many times the name index has been built in this process (tests: once).
int name_index_builds();

}  // namespace tessarin::syntax::detail

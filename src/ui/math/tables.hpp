#pragma once

// The small tables the expression layout consults: how tightly a node binds,
// the Greek letters that names spell, the functions whose powers are written
// on the name, and the highlighting class of a word.

#include <optional>
#include <string_view>

#include "src/ui/math/box.hpp"
#include "syntax/expr.hpp"

namespace tessarin::ui::math {

/// The binding strength of a node, 0 (loosest) to 5: 5 atoms, calls and
/// brackets; 4 factorials, primes, radicals and powers; 3 negations and not;
/// 2 products; 1 sums and the calls of the seven big operators (by a plain
/// name); 0 ranges, comparisons, logic, rules, lambdas, definitions, cases and
/// keyword arguments.
int precedence(const syntax::Expr& e);

/// The Greek letter that `name` spells exactly (alpha is α, Omega is Ω), of
/// the 23 small and 10 capital letters; there is no omicron.
std::optional<std::string_view> greek_symbol(std::string_view name) noexcept;

/// Whether a power of a one-argument call of `name` is written on the name,
/// as in sin²(x).
bool bare_function(std::string_view name) noexcept;

/// The highlighter's class of the first token of `word`; none for a plain
/// name or no token.
SpanClass word_class(std::string_view word);

}  // namespace tessarin::ui::math

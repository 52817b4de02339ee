#pragma once

// Range checks of number literals: the service refuses numbers it cannot
// represent, so the checker refuses them before anything is sent.

#include <optional>
#include <span>
#include <string_view>

#include <boost/multiprecision/cpp_int.hpp>

#include "assist/lint_diagnostic.hpp"
#include "syntax/expr.hpp"

namespace tessarin::assist {

using ExactRational = boost::multiprecision::cpp_rational;

/// The exact value of an expression made only of integer literals,
/// parentheses, negation and division; none for anything else (a zero or
/// fractional divisor, a parenthesised operand of a division, a power ...).
std::optional<ExactRational> exact_literal_value(const syntax::Expr& e);

/// True when a decimal literal's text converts to a finite double
/// (underflow to zero or a subnormal is accepted).
bool decimal_in_range(std::string_view text);

/// True when a big-number literal stays within the precision, digit and
/// scale limits of the service.
bool big_number_in_range(std::string_view text, std::optional<std::uint32_t> precision);

/// The finding of `bigfloat(mantissa, exponent, precision)` with exactly three
/// arguments: `integer_argument`, `number_out_of_range.bigfloat`, or none.
const LintMessage* check_bigfloat(std::span<const syntax::Expr* const> args);

}  // namespace tessarin::assist

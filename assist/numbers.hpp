#pragma once

// Range checks of number literals: the service refuses numbers it cannot
// represent, so the checker refuses them before anything is sent.

#include <optional>
#include <span>
#include <string_view>

// boost's big numbers include <iostream> for their stream operators, and GCC 12's
// <iostream> gives every file that includes it a static initialiser that builds
// the eight standard streams and the locale before main, a seventh of the
// instructions of `--version`. Nothing here reads or writes a standard stream, so
// that header is left out: the stream types come from <istream> and <ostream>,
// and a use of std::cout or std::cin would not compile.
#include <istream>
#include <ostream>
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1
#define TESSARIN_LEFT_OUT_IOSTREAM 1
#endif
#include <boost/multiprecision/cpp_int.hpp>
#if defined(TESSARIN_LEFT_OUT_IOSTREAM)
#undef _GLIBCXX_IOSTREAM
#undef TESSARIN_LEFT_OUT_IOSTREAM
#endif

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

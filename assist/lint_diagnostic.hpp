#pragma once

// Findings of the local checker. The service sends the same record in the
// details of a syntax error, so one printer serves both.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/wire_diagnostic.hpp"

namespace tessarin::assist {

// The records themselves are the wire records, declared once in protocol.
using Severity = protocol::Severity;
using Span = protocol::Span;
using Fix = protocol::Fix;
using Diagnostic = protocol::Diagnostic;
/// Named arguments, ordered by name (byte order).
using LintArgMap = protocol::StringMap;

/// Offsets beyond 32 bits saturate at 4294967295.
Span saturating_span(std::uint64_t start, std::uint64_t end);

/// `start..end` brought inside `text` and onto character boundaries: the start
/// moves back to the first byte of its character, the end forward past the
/// last one, and the end never precedes the start.
Span span_within(std::string_view text, std::uint64_t start, std::uint64_t end);

/// One template of a message key: the field name ("message", "hint", "title"
/// or "docs") and its `{{name}}` template.
struct LintField {
    std::string_view name;
    std::string_view text;
};

/// A message key and its English templates.
struct LintMessage {
    std::string_view key;
    std::span<const LintField> fields;

    /// The template of the first field named `field`, or none.
    std::optional<std::string_view> field(std::string_view field) const;
};

/// A named argument handed to the builders: a fixed name and an owned value.
using LintArg = std::pair<std::string_view, std::string>;
using LintArgs = std::vector<LintArg>;

/// Builds a finding with no fixes: code and id from the key, message and hint
/// filled from `args`, `args` sorted by name with the later of equal names kept.
Diagnostic lint_diagnostic(Severity severity, const LintMessage& entry, LintArgs args, std::uint32_t start,
                           std::uint32_t end);

/// Builds one fix; the caller appends it to a finding.
Fix make_fix(const LintMessage& entry, LintArgs args, std::uint32_t start, std::uint32_t end, std::string replacement);

/// The English texts of every key the checker raises, the fix titles and the
/// constant descriptions that completion shows.
namespace msg {
extern const LintMessage adjacent_numbers, adjacent_numbers_call, argument_count_at_least_many,
    argument_count_at_least_one, argument_count_either_many, argument_count_either_one, argument_count_exactly_many,
    argument_count_exactly_one, argument_count_range_many, argument_count_range_one, arity_one, arity_primed,
    arity_wrong, assignment_equals, capitalized_function, derivative_notation, duplicate_default, duplicate_default_any,
    duplicate_keyword, empty_input, function_as_variable, function_as_variable_structural, integer_argument,
    integrate_bounds, integrate_bounds_names, invalid_binder, invalid_group, invalid_iterator, invalid_otherwise,
    invalid_power, limit_point, missing_argument, missing_comma, nesting_limit, not_callable, not_callable_constant,
    number_out_of_range, number_out_of_range_bigfloat, number_out_of_range_syntax, piecewise_order, reads_as_words,
    reads_as_words_call, space_before_call, square_bracket_call, syntax_error, unclosed_bracket, unknown_function,
    unknown_function_suggest, unknown_keyword, unknown_keyword_foreign, unterminated_literal;
extern const LintMessage fix_assign, fix_insert, fix_remove_space, fix_use, fix_use_power;
extern const LintMessage constant_pi, constant_e, constant_i, constant_inf, constant_infinity, constant_neg_inf,
    constant_complex_inf, constant_undefined, constant_euler_gamma, constant_golden_ratio, constant_catalan;
}  // namespace msg

/// Every entry above, diagnostics first, then fixes, then constants.
std::span<const LintMessage* const> lint_messages();

}  // namespace tessarin::assist

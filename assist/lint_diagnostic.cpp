/*
 * Builds diagnostics and fixes from a table of messages, each a key with one or two named text
 * templates. A finding picks its message, the placeholders are filled from the caller's arguments,
 * and the same arguments are stored on the result by name next to the finished text. The code a
 * result carries is derived from the message key, so keys are part of the output and not just
 * labels. Offsets from 64-bit sources are meant to pass through the span helpers first, because
 * the builders take 32-bit ones. A new message needs both a definition in namespace msg and an
 * entry in the list at the end.
 */
#include "assist/lint_diagnostic.hpp"

#include <algorithm>
#include <limits>

#include "platform/text_template.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::assist {

using platform::fill_template;
using platform::TemplateArg;

namespace {

// Held as a 64-bit value so that it can be compared with an offset before narrowing; std::min also
// needs both operands to have the same type.
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

// Offset 4294967296 becomes 4294967295, where a plain cast would give 0 and point at the start of
// the text.
std::uint32_t saturate(std::uint64_t offset) { return static_cast<std::uint32_t>(std::min(offset, kMaxOffset)); }

// A field the message lacks gives an empty string. A caller that must tell a missing field from an
// empty one has to ask field() itself, as lint_diagnostic does for the hint.
std::string fill(const LintMessage& entry, std::string_view field, const LintArgs& args) {
    const auto text = entry.field(field);
    if (!text) return {};
    std::vector<TemplateArg> pairs;
    pairs.reserve(args.size());
    for (const auto& [name, value] : args) pairs.push_back({name, value});
    return fill_template(*text, pairs);
}

// Consumes its arguments, so the templates have to be filled before the arguments are handed over.
LintArgMap sorted_args(LintArgs args) {
    // Later values win for a repeated name, so assign in the order given.
    LintArgMap out;
    // Plain assignment is what lets the later value win: {"a", "1"} followed by {"a", "2"} leaves
    // "2", where emplace or insert would keep "1".
    for (auto& arg : args) out[std::string(arg.first)] = std::move(arg.second);
    return out;
}

}  // namespace

// The two ends are clamped separately. A range that begins below the limit and ends above it is
// shortened, and one wholly above it becomes empty at 4294967295.
Span saturating_span(std::uint64_t start, std::uint64_t end) { return {saturate(start), saturate(end)}; }

Span span_within(std::string_view text, std::uint64_t start, std::uint64_t end) {
    // Clamping comes before the boundary tests, so these probe only offsets within the text. For a
    // text of 4 bytes, 99..120 becomes the empty span 4..4 at its end.
    auto s = static_cast<std::size_t>(std::min<std::uint64_t>(start, text.size()));
    auto e = static_cast<std::size_t>(std::min<std::uint64_t>(end, text.size()));
    while (s > 0 && !platform::is_char_boundary(text, s)) --s;
    // An insertion point stays empty; a range covers every character it touches.
    if (end <= start) e = s;
    e = std::max(e, s);
    while (e < text.size() && !platform::is_char_boundary(text, e)) ++e;
    // Both offsets are now ordered, inside the text and on character boundaries. Only the
    // narrowing can still move them, and only in a text longer than 4294967295 bytes.
    return saturating_span(s, e);
}

// The name has to match exactly, and the first field that bears it wins. An absent field is an
// ordinary answer, not an error: messages for fixes have no hint, for example.
std::optional<std::string_view> LintMessage::field(std::string_view name) const {
    for (const auto& f : fields)
        if (f.name == name) return f.text;
    return std::nullopt;
}

// Takes the span as given, without checking it against a text or ordering its ends. No fixes are
// added here; diagnostic_with_fix appends one to the result.
Diagnostic lint_diagnostic(Severity severity, const LintMessage& entry, LintArgs args, std::uint32_t start,
                           std::uint32_t end) {
    Diagnostic d;
    d.severity = severity;
    // The code is the key up to its first dot, so all variants of a finding share it:
    // "argument_count.at_least.many" gives "argument_count". For a key without a dot, find returns
    // npos and substr keeps the whole key.
    d.code = std::string(entry.key.substr(0, entry.key.find('.')));
    // Filling only reads the arguments. It has to stay ahead of the line that moves them into the
    // map, or the placeholders would find no values.
    d.message = fill(entry, "message", args);
    // Without this test a message that has no hint field would be given an empty one instead of
    // keeping the default.
    if (entry.field("hint")) d.hint = fill(entry, "hint", args);
    d.span = {start, end};
    // Unlike the code, the id keeps the whole key, so the exact variant of the message can still
    // be told from the result.
    d.id = std::string(entry.key);
    d.args = sorted_args(std::move(args));
    return d;
}

// The counterpart of lint_diagnostic for fixes. It reads the title field, so the entry should be
// one of the fix messages; an entry without that field gives an empty title. The span is the range
// the replacement is meant for, and the replacement itself is not checked.
Fix make_fix(const LintMessage& entry, LintArgs args, std::uint32_t start, std::uint32_t end, std::string replacement) {
    Fix f;
    f.title = fill(entry, "title", args);
    f.span = {start, end};
    f.replacement = std::move(replacement);
    const std::string_view key = entry.key;
    // Removes only the leading "fix.": "fix.remove_space" gives "remove_space". A key without that
    // prefix is kept whole, and later dots stay, unlike in the code of a diagnostic.
    f.code = std::string(key.starts_with("fix.") ? key.substr(4) : key);
    // Comes after the title has been filled, since this moves the values away.
    f.args = sorted_args(std::move(args));
    return f;
}

namespace msg {

// Defines a message with a message and a hint text. The field array sits in a nested namespace so
// that it can bear the same name as the message, and at namespace scope it lives as long as the
// message built from it. A const variable is local to its file by default, so other files can
// reach these only through an extern declaration seen before this point.
#define TESSARIN_LINT2(var, key, message, hint)                         \
    namespace fields {                                                  \
    constexpr LintField var[] = {{"message", message}, {"hint", hint}}; \
    }                                                                   \
    const LintMessage var{key, fields::var};
// The form with a single field, whose name is given by the caller of the macro: "title" for the
// fixes and "docs" for the constants. Such an entry has no message field, so passing it to
// lint_diagnostic would yield an empty message.
#define TESSARIN_LINT1(var, key, field_name, text)    \
    namespace fields {                                \
    constexpr LintField var[] = {{field_name, text}}; \
    }                                                 \
    const LintMessage var{key, fields::var};

namespace {
// Texts used by more than one entry are kept here once, so that the variants of a finding give the
// same advice. Changing one of them changes every message that names it.
constexpr std::string_view kArgCountHint = "Write one of the forms the message lists.";
constexpr std::string_view kArityHint = "Check this special form's signature; sqrt and exp take exactly one argument.";
constexpr std::string_view kPiecewiseHint =
    "Use piecewise(value if condition, default otherwise); put one default last.";
constexpr std::string_view kAsVariableHint =
    "Call the function with no space before (, or quote a literal variable name with backticks.";
constexpr std::string_view kIntegrateHint = "Write integrate(f, x = a..b) for a definite integral.";
constexpr std::string_view kRangeHint = "Reduce the exponent or precision of the literal.";
constexpr std::string_view kKeywordHint = "Use the keyword names shown in signature help, or parenthesise an equation.";
// Shared by both findings about prose, which differ only in their hints. The placeholder is filled
// with an excerpt of the query, so a long input is quoted shortened.
constexpr std::string_view kReadsAsWords = "`{{text}}` reads as words, not as mathematics.";
constexpr std::string_view kUnknownFunction = "`{{name}}` is not a builtin function.";
}  // namespace

// The names in double braces are a contract with the callers: square_bracket_call needs "name" and
// "lower", which is what its check passes. A message that is only {{detail}} takes its whole
// wording from the caller. The part of a key after the first dot marks a variant, such as singular
// or plural, and does not reach the diagnostic's code. Renaming a key therefore changes the id,
// and the code too if the first part changes.
TESSARIN_LINT2(adjacent_numbers, "adjacent_numbers", "{{detail}}",
               "Write * between the numbers if you intended multiplication.")
TESSARIN_LINT2(adjacent_numbers_call, "adjacent_numbers.call", "{{detail}}",
               "Separate arguments with a comma, or write * for multiplication.")
TESSARIN_LINT2(argument_count_at_least_many, "argument_count.at_least.many",
               "{{surface}} was given {{n}} arguments; it accepts at least {{min}}: {{usage}}", kArgCountHint)
TESSARIN_LINT2(argument_count_at_least_one, "argument_count.at_least.one",
               "{{surface}} was given {{n}} argument; it accepts at least {{min}}: {{usage}}", kArgCountHint)
TESSARIN_LINT2(argument_count_either_many, "argument_count.either.many",
               "{{surface}} was given {{n}} arguments; it accepts {{min}} or {{max}}: {{usage}}", kArgCountHint)
TESSARIN_LINT2(argument_count_either_one, "argument_count.either.one",
               "{{surface}} was given {{n}} argument; it accepts {{min}} or {{max}}: {{usage}}", kArgCountHint)
TESSARIN_LINT2(argument_count_exactly_many, "argument_count.exactly.many",
               "{{surface}} was given {{n}} arguments; it accepts {{min}}: {{usage}}", kArgCountHint)
TESSARIN_LINT2(argument_count_exactly_one, "argument_count.exactly.one",
               "{{surface}} was given {{n}} argument; it accepts {{min}}: {{usage}}", kArgCountHint)
TESSARIN_LINT2(argument_count_range_many, "argument_count.range.many",
               "{{surface}} was given {{n}} arguments; it accepts {{min}} to {{max}}: {{usage}}", kArgCountHint)
TESSARIN_LINT2(argument_count_range_one, "argument_count.range.one",
               "{{surface}} was given {{n}} argument; it accepts {{min}} to {{max}}: {{usage}}", kArgCountHint)
TESSARIN_LINT2(arity_one, "arity.one", "`{{name}}` takes one argument", kArityHint)
TESSARIN_LINT2(arity_primed, "arity.primed", "a primed function needs an argument", kArityHint)
TESSARIN_LINT2(arity_wrong, "arity.wrong", "`{{name}}` is given the wrong number of arguments", kArityHint)
TESSARIN_LINT2(assignment_equals, "assignment_equals",
               "`{{text}}` is an equation, and nothing follows from it in a later statement.",
               "Assign with := (a := 5), or put the equation in solve(...).")
TESSARIN_LINT2(capitalized_function, "capitalized_function", "`{{name}}` is not a builtin function; `{{lower}}` is.",
               "Function names are lowercase.")
TESSARIN_LINT2(derivative_notation, "derivative_notation", "`{{text}}` is a product and a quotient, not a derivative.",
               "Write the derivative as diff(f, x).")
TESSARIN_LINT2(duplicate_default, "duplicate_default", "only one `otherwise` case", kPiecewiseHint)
TESSARIN_LINT2(duplicate_default_any, "duplicate_default.any", "only one default case", kPiecewiseHint)
TESSARIN_LINT2(duplicate_keyword, "duplicate_keyword", "`{{name}}` is given twice",
               "Give each keyword once, using either its positional or keyword spelling.")
TESSARIN_LINT2(empty_input, "empty_input", "Write an expression to query.", "For example, solve(x^2 - 2 = 0, x).")
TESSARIN_LINT2(function_as_variable, "function_as_variable",
               "`{{name}}` is a function: write `{{name}}(...)`, or quote it with backticks for a variable",
               kAsVariableHint)
TESSARIN_LINT2(function_as_variable_structural, "function_as_variable.structural",
               "`{{name}}` is a function: write `{{name}}(...)`", kAsVariableHint)
TESSARIN_LINT2(integer_argument, "integer_argument", "`bigfloat` takes integer arguments",
               "The lossless bigfloat(mantissa, exponent, precision) form requires integers.")
TESSARIN_LINT2(integrate_bounds, "integrate_bounds",
               "integrate takes a variable, not bounds, after the integrand: the bounds follow `x =`.", kIntegrateHint)
TESSARIN_LINT2(integrate_bounds_names, "integrate_bounds.names",
               "integrate(f, x, a, b) integrates over x, a and b in turn; a definite integral writes the bounds as "
               "x = a..b.",
               kIntegrateHint)
TESSARIN_LINT2(invalid_binder, "invalid_binder", "{{detail}}",
               "Write x => body or (x, y) => body; parameters must be names.")
TESSARIN_LINT2(invalid_group, "invalid_group",
               "parentheses hold one expression; a list is written with brackets, [a, b]",
               "Use [a, b] for a list or (x, y) => body for a lambda.")
TESSARIN_LINT2(invalid_iterator, "invalid_iterator", "`{{name}}` goes with an iterator written `x = a`",
               "Use x = a with order = n; omit order for a complete positional iterator list.")
TESSARIN_LINT2(invalid_otherwise, "invalid_otherwise", "`otherwise` only ends a case of piecewise(...)", kPiecewiseHint)
TESSARIN_LINT2(invalid_power, "invalid_power", "{{detail}}", "Powers use ^; write x^2 instead of x**2.")
TESSARIN_LINT2(limit_point, "limit_point", "limit takes its point as a bound after the function: `x = a`, not `x, a`.",
               "Write limit(f, x = a), with direction = left or right for a one-sided limit.")
TESSARIN_LINT2(missing_argument, "missing_argument", "`{{name}}` needs the arguments before it",
               "Supply the positional arguments before this keyword.")
TESSARIN_LINT2(missing_comma, "missing_comma", "{{detail}}", "Separate function arguments or list items with a comma.")
TESSARIN_LINT2(nesting_limit, "nesting_limit", "expression nests more than {{max}} levels deep",
               "Keep nesting within {{max}} levels; break the expression into definitions.")
TESSARIN_LINT2(not_callable, "not_callable", "`{{name}}` is not a function",
               "Use * for multiplication, or choose a function name.")
TESSARIN_LINT2(not_callable_constant, "not_callable.constant", "`{{name}}` is a constant, not a function",
               "Multiply with *, as in `{{name}}*2`. A function of your own named `{{name}}` takes a variable, as in "
               "`{{name}}(t)`.")
TESSARIN_LINT2(number_out_of_range, "number_out_of_range", "number out of range", kRangeHint)
TESSARIN_LINT2(number_out_of_range_bigfloat, "number_out_of_range.bigfloat",
               "`bigfloat` exponent or precision out of range", kRangeHint)
TESSARIN_LINT2(number_out_of_range_syntax, "number_out_of_range.syntax", "{{detail}}", kRangeHint)
TESSARIN_LINT2(piecewise_order, "piecewise_order", "a case after the `otherwise` case", kPiecewiseHint)
TESSARIN_LINT2(reads_as_words, "reads_as_words", kReadsAsWords,
               "Write it with functions, as in `solve(x^2 = 4, x)`, or in words in Ask mode on the website; a "
               "product of names is written with `*`.")
TESSARIN_LINT2(reads_as_words_call, "reads_as_words.call", kReadsAsWords,
               "Write `{{call}}`, or the problem in words in Ask mode on the website.")
TESSARIN_LINT2(space_before_call, "space_before_call",
               "`{{name}} (...)` is multiplication; a call is written `{{name}}(...)`.",
               "Remove the space if you intended a function call.")
TESSARIN_LINT2(square_bracket_call, "square_bracket_call",
               "`{{name}}[...]` indexes a name; a call is written `{{lower}}(...)`.",
               "Functions are lowercase and take their arguments in parentheses.")
TESSARIN_LINT2(syntax_error, "syntax_error", "{{detail}}",
               "Check the highlighted token and the function's argument list.")
TESSARIN_LINT2(unclosed_bracket, "unclosed_bracket", "{{detail}}",
               "Close `{{open}}` opened at line {{line}}, column {{column}} with `{{close}}`.")
TESSARIN_LINT2(unknown_function, "unknown_function", kUnknownFunction,
               "User functions and unevaluated calls are allowed. Check the spelling if you intended a builtin.")
TESSARIN_LINT2(unknown_function_suggest, "unknown_function.suggest", kUnknownFunction,
               "Did you mean {{names}}? User functions are allowed.")
TESSARIN_LINT2(unknown_keyword, "unknown_keyword", "unknown keyword `{{name}}`", kKeywordHint)
TESSARIN_LINT2(unknown_keyword_foreign, "unknown_keyword.foreign", "`{{name}}` is a keyword of another function",
               kKeywordHint)
TESSARIN_LINT2(unterminated_literal, "unterminated_literal", "{{detail}}",
               "Close the string with a double quote or the raw identifier with a backtick.")

TESSARIN_LINT1(fix_assign, "fix.assign", "title", "Use := to assign")
TESSARIN_LINT1(fix_insert, "fix.insert", "title", "Insert {{text}}")
TESSARIN_LINT1(fix_remove_space, "fix.remove_space", "title", "Remove the space before (")
TESSARIN_LINT1(fix_use, "fix.use", "title", "Use {{text}}")
TESSARIN_LINT1(fix_use_power, "fix.use_power", "title", "Use ^ for a power")

TESSARIN_LINT1(constant_pi, "constant.pi", "docs", "The circle constant \u03c0.")
TESSARIN_LINT1(constant_e, "constant.e", "docs", "The base of the natural logarithm.")
TESSARIN_LINT1(constant_i, "constant.i", "docs", "The imaginary unit, with i^2 = -1.")
TESSARIN_LINT1(constant_inf, "constant.inf", "docs", "Positive infinity; write -inf for negative infinity.")
TESSARIN_LINT1(constant_infinity, "constant.infinity", "docs", "Alias of inf, positive infinity.")
TESSARIN_LINT1(constant_neg_inf, "constant.neg_inf", "docs", "Negative infinity.")
TESSARIN_LINT1(constant_complex_inf, "constant.complex_inf", "docs", "Complex infinity.")
TESSARIN_LINT1(constant_undefined, "constant.undefined", "docs", "An indeterminate value.")
TESSARIN_LINT1(constant_euler_gamma, "constant.euler_gamma", "docs", "Euler's constant.")
TESSARIN_LINT1(constant_golden_ratio, "constant.golden_ratio", "docs", "The golden ratio.")
TESSARIN_LINT1(constant_catalan, "constant.catalan", "docs", "Catalan's constant.")

#undef TESSARIN_LINT1
#undef TESSARIN_LINT2

}  // namespace msg

// Gives access to all messages for code that goes through the table instead of naming single
// entries. The order is that of the definitions above: findings, then fixes, then the docs of the
// constants.
std::span<const LintMessage* const> lint_messages() {
    // Static, because the returned span only refers to the array and would dangle if it were a
    // local one. The list is kept by hand: a message left out still works when named directly, but
    // anyone iterating over the table will not see it.
    static const LintMessage* const all[] = {
        &msg::adjacent_numbers,
        &msg::adjacent_numbers_call,
        &msg::argument_count_at_least_many,
        &msg::argument_count_at_least_one,
        &msg::argument_count_either_many,
        &msg::argument_count_either_one,
        &msg::argument_count_exactly_many,
        &msg::argument_count_exactly_one,
        &msg::argument_count_range_many,
        &msg::argument_count_range_one,
        &msg::arity_one,
        &msg::arity_primed,
        &msg::arity_wrong,
        &msg::assignment_equals,
        &msg::capitalized_function,
        &msg::derivative_notation,
        &msg::duplicate_default,
        &msg::duplicate_default_any,
        &msg::duplicate_keyword,
        &msg::empty_input,
        &msg::function_as_variable,
        &msg::function_as_variable_structural,
        &msg::integer_argument,
        &msg::integrate_bounds,
        &msg::integrate_bounds_names,
        &msg::invalid_binder,
        &msg::invalid_group,
        &msg::invalid_iterator,
        &msg::invalid_otherwise,
        &msg::invalid_power,
        &msg::limit_point,
        &msg::missing_argument,
        &msg::missing_comma,
        &msg::nesting_limit,
        &msg::not_callable,
        &msg::not_callable_constant,
        &msg::number_out_of_range,
        &msg::number_out_of_range_bigfloat,
        &msg::number_out_of_range_syntax,
        &msg::piecewise_order,
        &msg::reads_as_words,
        &msg::reads_as_words_call,
        &msg::space_before_call,
        &msg::square_bracket_call,
        &msg::syntax_error,
        &msg::unclosed_bracket,
        &msg::unknown_function,
        &msg::unknown_function_suggest,
        &msg::unknown_keyword,
        &msg::unknown_keyword_foreign,
        &msg::unterminated_literal,
        &msg::fix_assign,
        &msg::fix_insert,
        &msg::fix_remove_space,
        &msg::fix_use,
        &msg::fix_use_power,
        &msg::constant_pi,
        &msg::constant_e,
        &msg::constant_i,
        &msg::constant_inf,
        &msg::constant_infinity,
        &msg::constant_neg_inf,
        &msg::constant_complex_inf,
        &msg::constant_undefined,
        &msg::constant_euler_gamma,
        &msg::constant_golden_ratio,
        &msg::constant_catalan,
    };
    return all;
}

}  // namespace tessarin::assist

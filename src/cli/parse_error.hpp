#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "src/cli/command.hpp"
#include "src/cli/value_parser.hpp"

namespace tessarin::cli {

/// Why the parser stopped. The last five are not faults of the command line:
/// help or version was asked for (or help is shown because nothing was
/// given), or writing failed.
enum class ErrorKind : std::uint8_t {
    invalid_value,
    unknown_argument,
    invalid_subcommand,
    no_equals,
    value_validation,
    too_many_values,
    too_few_values,
    wrong_number_of_values,
    argument_conflict,
    missing_required_argument,
    missing_subcommand,
    invalid_utf8,
    display_help,
    display_help_on_missing_argument_or_subcommand,
    display_version,
    io,
    format,
};

/// The keys of the values an error carries.
enum class ContextKind : std::uint8_t {
    invalid_subcommand,
    invalid_arg,
    prior_arg,
    valid_subcommand,
    valid_value,
    invalid_value,
    actual_num_values,
    expected_num_values,
    min_values,
    suggested_subcommand,
    suggested_arg,
    suggested_value,
    suggested,
    usage,
};

/// One context value: text, list of texts, styled text, list of styled texts
/// or a signed whole number.
using ContextValue =
    std::variant<std::string, std::vector<std::string>, term::StyledStr, std::vector<term::StyledStr>, std::int64_t>;

/// A refused command line (or a request for help or version).
struct ParseError {
    ErrorKind kind = ErrorKind::format;
    std::vector<std::pair<ContextKind, ContextValue>> context;
    /// The value check's refusal, for `value_validation`.
    SourcePtr source;
    /// A ready-made message: the help or version text, or the text an error
    /// was created with.
    std::optional<term::StyledStr> message;

    /// An error that carries only a text of its own.
    static ParseError with_message(ErrorKind kind, std::string text);

    const ContextValue* get(ContextKind key) const;
    /// The value under `key` when it has the form `T`, else null.
    template <class T>
    const T* get_as(ContextKind key) const {
        const ContextValue* v = get(key);
        return v ? std::get_if<T>(v) : nullptr;
    }
    ParseError& with(ContextKind key, ContextValue value);

    /// The parser's English description of the kind (no context values).
    std::string_view kind_description() const;
    /// The parser's own rendering: the help or version text as it is; any
    /// other error as the error label, a blank and its ready-made message (or
    /// the kind's description), ending with a line feed.
    term::StyledStr own_rendering(const Styles& styles, const Labels& labels) const;
    /// Whether the parse ended in help or version output that was asked for
    /// (success for the user), as opposed to a refusal.
    bool is_requested_output() const { return kind == ErrorKind::display_help || kind == ErrorKind::display_version; }
};

}  // namespace tessarin::cli

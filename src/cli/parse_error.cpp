/*
 * Builds errors, looks up their context and renders them in plain form. The parser appends context
 * with with(), and readers fetch it by key with get(). own_rendering() does not use the context:
 * it prints the ready-made message or a fixed sentence for the kind.
 */
#include "src/cli/parse_error.hpp"

namespace tessarin::cli {

ParseError ParseError::with_message(ErrorKind kind, std::string text) {
    ParseError e;
    e.kind = kind;
    e.message = term::StyledStr{std::move(text)};
    return e;
}

// Entries are scanned in the order added, so the first one under a key hides later ones with the
// same key.
const ContextValue* ParseError::get(ContextKind key) const {
    for (const auto& [k, v] : context)
        if (k == key) return &v;
    return nullptr;
}

// Appends without replacing, and returns the error so that calls can be chained.
ParseError& ParseError::with(ContextKind key, ContextValue value) {
    context.emplace_back(key, std::move(value));
    return *this;
}

std::string_view ParseError::kind_description() const {
    switch (kind) {
        case ErrorKind::invalid_value:
            return "one of the values isn't valid for an argument";
        case ErrorKind::unknown_argument:
            return "unexpected argument found";
        case ErrorKind::invalid_subcommand:
            return "unrecognized subcommand";
        case ErrorKind::no_equals:
            return "equal is needed when assigning values to one of the arguments";
        case ErrorKind::value_validation:
            return "invalid value for one of the arguments";
        case ErrorKind::too_many_values:
            return "unexpected value for an argument found";
        case ErrorKind::too_few_values:
            return "more values required for an argument";
        case ErrorKind::wrong_number_of_values:
            return "too many or too few values for an argument";
        case ErrorKind::argument_conflict:
            return "an argument cannot be used with one or more of the other specified arguments";
        case ErrorKind::missing_required_argument:
            return "one or more required arguments were not provided";
        case ErrorKind::missing_subcommand:
            return "a subcommand is required but one was not provided";
        case ErrorKind::invalid_utf8:
            return "invalid UTF-8 was detected in one or more arguments";
        // These kinds have no sentence of their own and share the closing "unknown cause". Without
        // a default label, compilers that check switches can point out a new kind.
        case ErrorKind::display_help:
        case ErrorKind::display_help_on_missing_argument_or_subcommand:
        case ErrorKind::display_version:
        case ErrorKind::io:
        case ErrorKind::format:
            break;
    }
    return "unknown cause";
}

term::StyledStr ParseError::own_rendering(const Styles& styles, const Labels& labels) const {
    // Help and version text goes out without the error label; a missing message gives empty text.
    if (kind == ErrorKind::display_help || kind == ErrorKind::display_version ||
        kind == ErrorKind::display_help_on_missing_argument_or_subcommand)
        return message.value_or(term::StyledStr{});
    std::string out =
        styles.error.paint(labels.error) + ' ' + (message ? message->ansi : std::string{kind_description()});
    // A message that already ends with a line feed does not get a second one.
    if (!out.ends_with('\n')) out += '\n';
    return term::StyledStr{out};
}

}  // namespace tessarin::cli

#pragma once

// The lexer of the query language: one pass over the text, producing tokens
// that end with one `EndOfInput`, or the first lexical error.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/syntax_diagnostic.hpp"
#include "syntax/token.hpp"

namespace tessarin::syntax {

/// The state of one lexing run. Create it with the text, `pos` 0 and `depth` 0.
struct Lexer {
    std::vector<Token> tokens;  ///< tokens produced so far, in text order
    std::string_view source;    ///< the text being lexed (not owned)
    std::uint64_t pos = 0;      ///< byte offset of the next character
    std::uint64_t depth = 0;    ///< open brackets; line breaks inside them are not tokens
    std::uint64_t deepest = 0;  ///< the most brackets open at once so far (`check_bracket_depth` counts alike)
    /// An error carries only its code and span: no message, arguments, line,
    /// column or excerpt, which cost a scan of its line, for callers that only
    /// skip past errors.
    bool spans_only = false;

    explicit Lexer(std::string_view text) : source(text) {}
};

/// Appends tokens up to and including `EndOfInput`, or stops at the first
/// lexical error. Tokens lexed before an error stay in `tokens`. Bytes that are
/// not valid UTF-8 are reported as unexpected characters (U+FFFD).
std::expected<void, ParseDiagnostic> tokenize(Lexer& lexer);

/// Convenience: lexes a whole text and returns its tokens.
std::expected<std::vector<Token>, ParseDiagnostic> tokenize(std::string_view text);

/// With `pos` on a backslash inside a string (quote `"`) or raw name (quote
/// '`'): consumes the escape and returns the character it stands for.
std::expected<char32_t, ParseDiagnostic> lex_escape(Lexer& lexer, char32_t quote);

/// Moves `pos` past the current character and returns the old position; at the
/// end of the text `pos` stays.
std::uint64_t advance_char(Lexer& lexer);

/// How many significant digits the mantissa of a number text has: "0.000123"
/// has 3, "100" has 3, "0.0" has 0.
std::size_t significant_digits(std::string_view number);

/// The code "character.unexpected" with its `character` and `code_point` arguments.
std::pair<std::string_view, DiagnosticArgs> unexpected_character(std::string character, std::string code_point);

}  // namespace tessarin::syntax

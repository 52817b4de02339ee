#pragma once

// The parser of the query language: recursive descent over the token list, one
// function per precedence level. The first error ends the parse.
//
// Parsing recurses once per nesting level (up to 1000 levels, each costing a
// dozen calls), so callers that parse outside input run it on a large stack
// (`run_with_stack` with `kParserStackBytes`, syntax/big_stack.hpp).

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "syntax/syntax_diagnostic.hpp"
#include "syntax/expr.hpp"
#include "syntax/token.hpp"

namespace tessarin::syntax {

/// The deepest nesting the parser accepts (brackets and operator levels).
inline constexpr std::size_t kMaxNesting = 1000;

/// Parses `text` into one tree per statement (empty for an empty or
/// separator-only text), or returns the first lexical or parse diagnostic.
std::expected<std::vector<Expr>, ParseDiagnostic> parse_query(std::string_view text);

/// Parses the tokens of `text` (the lexer's whole output, whose bracket depth
/// `check_bracket_depth` passed) as `parse_query` does, with every node placed
/// in `arena`: the trees are never destroyed, and go with the arena, which
/// must outlive them. The tokens are only read.
std::expected<ExprList, ParseDiagnostic> parse_tokens(std::string_view text, std::span<const Token> tokens,
                                                      Arena& arena);

/// Lexes `text` and, when that succeeds, checks its bracket depth. A lexical
/// error gives no diagnostic here: it is left for `parse_query` to report.
std::optional<ParseDiagnostic> tokenize_checked(std::string_view text);

/// "nesting.too_deep" at the first opening bracket that takes the open count
/// above `kMaxNesting`; none otherwise. Unbalanced closers are not its business.
std::optional<ParseDiagnostic> check_bracket_depth(std::string_view text, std::span<const Token> tokens);

/// A token as diagnostics word it: "`x`", "`)`", or the phrases for a string,
/// a line end and the end of the input. Operators are named by their canonical
/// spelling (a typed `×` is "`*`").
DiagnosticArg describe_token(const Token& token);

}  // namespace tessarin::syntax

#pragma once

// A parse error as the checker reports it: a key with a hint written for
// people, the parser's own message and arguments kept under "detail", and a
// fix for a power written `**` or a bracket left open at the end.

#include <span>
#include <string_view>

#include "assist/lint_diagnostic.hpp"
#include "syntax/syntax_diagnostic.hpp"
#include "syntax/token.hpp"

namespace tessarin::assist {

/// The one error finding that stands for `error`. `tokens` is the scan of the
/// whole `text` (`classify_tokens`); empty when only the bracket depth was
/// checked. Spans are kept inside `text` and on character boundaries.
Diagnostic describe_parse_diagnostic(std::string_view text, const syntax::ParseDiagnostic& error,
                                     std::span<const syntax::Token> tokens);

}  // namespace tessarin::assist

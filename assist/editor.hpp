#pragma once

// Token-level views of an input for the editor and the checker. They do not
// parse, so they work on incomplete and broken input.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/token.hpp"

namespace tessarin::assist {

/// The tokens of an input, lexed past its lexical errors.
struct EditorTokens {
    /// In input order, offsets into the whole input; ends with `EndOfInput`
    /// unless the error spans ran out.
    std::vector<syntax::Token> tokens;
    /// The stretches that could not be lexed, in input order; at most 101.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> error_spans;
};

/// The call whose argument list holds a cursor.
struct CallAtCursor {
    std::vector<std::string> keyword_names;        ///< `name =` directly inside the call, in input order
    std::vector<std::uint64_t> keyword_positions;  ///< argument positions that start with `name =`
    std::string name;                              ///< the callee as written; empty for a raw name
    std::uint64_t argument_index = 0;              ///< top-level commas before the cursor, +1 in method form
    bool direct = false;                           ///< the innermost open bracket is the call's own
    bool operator==(const CallAtCursor&) const = default;
};

/// Lexes `text` without giving up at a lexical error: every token that could
/// be read, and the spans that could not. After the 100th error span one more
/// span covers the rest of the input.
EditorTokens classify_tokens(std::string_view text);

/// `cursor` clamped to the length of `text` and moved back to the start of
/// the character it falls inside.
std::size_t cursor_in_text(std::string_view text, std::uint64_t cursor);

/// The innermost call whose parenthesis is open at byte offset `cursor`
/// (tokens starting at or after the cursor are not seen), or none.
std::optional<CallAtCursor> call_at_cursor(std::span<const syntax::Token> tokens, std::uint64_t cursor);

}  // namespace tessarin::assist

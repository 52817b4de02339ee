#pragma once

// Tokens of the query language.

#include <algorithm>
#include <cstdint>
#include <optional>

#include "syntax/builtins.hpp"
#include "syntax/compact_text.hpp"

namespace tessarin::syntax {

/// What a token is. The order is the kind's number (0 to 36).
enum class TokenKind : std::uint8_t {
    Integer,    ///< digits without fraction, exponent or precision; `text` as written
    Decimal,    ///< a fraction and/or exponent, under 18 significant digits; `text` normalised
    BigNumber,  ///< a precision suffix "@bits" or 18+ significant digits; `text` = digits, `precision`
    String,     ///< `"..."`; `text` with escapes resolved
    Name,       ///< ASCII names, and the words of ∈ ¬ ∧ ∨ ∞ π
    RawName,    ///< a name between backticks; `text` with escapes resolved
    LeftParen,
    RightParen,
    LeftBracket,
    RightBracket,
    LeftBrace,
    RightBrace,
    Comma,
    Semicolon,
    Newline,  ///< a line feed that ends a statement
    Colon,
    ColonEquals,
    Dot,
    DotDot,
    Prime,
    Bang,
    Plus,
    Minus,  ///< "-", "−"
    Star,   ///< "*", "·", "×"
    Slash,
    Percent,
    Caret,
    Equals,     ///< "=", "=="
    NotEquals,  ///< "!=", "≠"
    Less,
    LessEqual,  ///< "<=", "≤"
    Greater,
    GreaterEqual,  ///< ">=", "≥"
    Arrow,         ///< "->", "→"
    FatArrow,      ///< "=>", "⇒"
    Radical,       ///< "√"
    EndOfInput,    ///< always the last token
};

/// True for the kinds that carry a text.
constexpr bool has_text(TokenKind k) {
    return k == TokenKind::Integer || k == TokenKind::Decimal || k == TokenKind::BigNumber || k == TokenKind::String ||
           k == TokenKind::Name || k == TokenKind::RawName;
}

/// A byte offset as tokens and nodes hold it: 32 bits, which every text the
/// program reads fits; the offsets of a longer text stop at 4294967295.
using Offset = std::uint32_t;

/// `offset` as an `Offset`.
constexpr Offset narrow_offset(std::uint64_t offset) {
    return static_cast<Offset>(std::min<std::uint64_t>(offset, UINT32_MAX));
}

/// One token: its kind with payload, its byte span and whether white space,
/// a line break or a comment came before it. Kept small: a long text has
/// tens of thousands.
struct Token {
    CompactText text;                        ///< the payload of the text kinds (digits for BigNumber)
    std::optional<std::uint32_t> precision;  ///< BigNumber only: bits after "@"
    Offset start = 0;
    Offset end = 0;
    TokenKind kind = TokenKind::EndOfInput;
    bool space_before = false;
    NameRef ref;  ///< a Name's entry in the vocabulary, resolved by the lexer
};

static_assert(sizeof(Token) <= 40);

/// The vocabulary's entry of a Name token's text, or null.
inline const NameEntry* entry_of(const Token& t) { return t.ref.entry(t.text); }

/// Same kind and payload; positions and `space_before` are not compared.
inline bool token_eq(const Token& a, const Token& b) {
    if (a.kind != b.kind) return false;
    if (!has_text(a.kind)) return true;
    if (a.text != b.text) return false;
    return a.kind != TokenKind::BigNumber || a.precision == b.precision;
}

}  // namespace tessarin::syntax

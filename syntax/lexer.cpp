/*
 * Turns query text into tokens in one pass from left to right. `Scanner::run` decodes the
 * character at `Lexer::pos`, drops blanks and comments, and leaves the rest to a name scan,
 * `quoted`, `number` or `punctuation`, which append a token and move `pos` past it. Position,
 * bracket depth and tokens live in the caller's `Lexer`; `lex_escape` works on the same one, so
 * escapes move the same cursor as the main loop. The first error ends the pass and leaves the
 * earlier tokens in place. With `spans_only` set, errors return before their text is formatted.
 */
#include "syntax/lexer.hpp"

#include <charconv>
#include <fmt/format.h>
#include <system_error>

#include "platform/utf8_text.hpp"

namespace tessarin::syntax {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// The largest precision accepted after `@`: `1@4000000` passes, `1@4000001` is an error.
constexpr std::uint32_t kMaxPrecision = 4000000;
// A number with a fraction or exponent and at least this many significant digits becomes a
// `BigNumber` even without `@`: 17 digits give a `Decimal`, 18 do not. Plain integers are not
// measured against it.
constexpr std::size_t kBigNumberDigits = 18;

struct Decoded {
    char32_t cp = 0;
    std::size_t len = 0;  // 0 at the end of the text
    bool valid = true;
};

// Decodes one UTF-8 character; a byte that begins no well-formed sequence
// decodes as one invalid byte.
Decoded decode_at(std::string_view s, std::size_t at) {
    if (at >= s.size()) return {0, 0, true};
    // The cast matters where `char` is signed: without it a byte from 0x80 up would be negative
    // and pass for ASCII.
    if (const auto byte = static_cast<unsigned char>(s[at]); byte < 0x80) return {byte, 1, true};
    std::size_t pos = at;
    if (const auto c = platform::decode_utf8(s, pos)) return {*c, pos - at, true};
    // Length 1 lets a caller step over the bad byte and try again at the next one. `valid` tells
    // this case from a U+FFFD that is properly encoded in the text.
    return {kReplacement, 1, false};
}

// An error of a lexer whose errors are spans only.
ParseDiagnostic span_only_diagnostic(std::uint64_t start, std::uint64_t end, std::string_view code) {
    ParseDiagnostic d;
    d.code = code;
    d.start = start;
    d.end = end;
    return d;
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_hex(char32_t c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Names are ASCII. A letter such as `π` therefore goes to `punctuation`, and `πr` becomes two
// names, `pi` and `r`.
bool is_name_start(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool is_name_char(char32_t c) { return is_name_start(c) || is_digit(c); }

using platform::append_utf8;

// Whether a decimal text whose parse fell out of range is too large (rather
// than too small): the decimal magnitude of its leading digit is positive.
bool overflows(std::string_view text) {
    // Looking for a lower-case `e` is enough, because `number` writes `E` as `e` into the text it
    // builds.
    const std::size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = text.substr(e + 1);
        bool negative = false;
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        // The cap keeps a long exponent from overflowing: the largest intermediate value is
        // 10,000,000,009, which fits 64 bits.
        for (char c : digits) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::size_t int_len = point == std::string_view::npos ? mantissa.size() : point;
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] < '1' || mantissa[i] > '9') continue;
        const std::int64_t magnitude =
            i < int_len ? static_cast<std::int64_t>(int_len - i) : -static_cast<std::int64_t>(i - int_len - 1);
        return magnitude + exponent > 0;
    }
    return false;
}

class Scanner {
public:
    explicit Scanner(Lexer& lx) : lx_(lx), src_(lx.source) {}

    std::expected<void, ParseDiagnostic> run() {
        // Every token but the last takes at least a byte: reserving that many
        // spares the moves of all tokens on growth, and pages never written
        // are never touched.
        if (lx_.tokens.empty()) lx_.tokens.reserve(src_.size() - std::min<std::size_t>(lx_.pos, src_.size()) + 1);
        // Set by blanks, line breaks and comments since the last token, and stored in the next
        // one. The parser reads it to tell the call `f(x)` from the product `f (x)`.
        bool space = false;
        for (;;) {
            const std::size_t at = lx_.pos;
            if (at >= src_.size()) {
                push(TokenKind::EndOfInput, src_.size(), src_.size(), space);
                return {};
            }
            const Decoded d = decode_at(src_, at);
            const char32_t c = d.cp;
            if (!d.valid) return std::unexpected(unexpected_at(at, d));
            if (c == '\t' || c == '\r' || c == ' ') {
                ++lx_.pos;
                space = true;
                continue;
            }
            if (c == '\n') {
                ++lx_.pos;
                space = true;
                // A run of line breaks yields one token, and there is none before the first other
                // token or while a bracket is open, so an argument list can span lines.
                if (lx_.depth == 0 && !lx_.tokens.empty() && lx_.tokens.back().kind != TokenKind::Newline)
                    push(TokenKind::Newline, at, at + 1, true);
                continue;
            }
            if (c == '#') {
                const std::size_t lf = src_.find('\n', at);
                // Stops on the line break rather than after it, so that a statement followed by a
                // comment still gets its `Newline` token.
                lx_.pos = lf == std::string_view::npos ? src_.size() : lf;
                space = true;
                continue;
            }
            if (is_name_start(c)) {
                // The end can be sought byte by byte: the bytes of a multi-byte character are 0x80
                // or more and so are not name characters.
                std::size_t end = at + 1;
                while (end < src_.size() && is_name_char(static_cast<unsigned char>(src_[end]))) ++end;
                const std::string_view name = src_.substr(at, end - at);
                Token& t = push(TokenKind::Name, at, end, space);
                t.text = name;
                t.ref = NameRef::resolve(name);
                lx_.pos = end;
            } else if (auto r = c == '"' || c == '`' ? quoted(c, space)
                                : is_digit(c)        ? number(space)
                                                     : punctuation(d, space);
                       !r) {
                return r;
            }
            space = false;
        }
    }

private:
    // The token is made in place; callers fill in its text.
    Token& push(TokenKind kind, std::size_t start, std::size_t end, bool space) {
        Token& t = lx_.tokens.emplace_back();
        t.kind = kind;
        t.start = narrow_offset(start);
        t.end = narrow_offset(end);
        t.space_before = space;
        // The reference is good until the next token is added, which can reallocate the vector.
        return t;
    }
    void push(TokenKind kind, std::size_t start, std::size_t end, bool space, std::string&& text,
              std::optional<std::uint32_t> precision = std::nullopt) {
        Token& t = push(kind, start, end, space);
        t.text = std::string_view(text);
        t.precision = precision;
    }

    ParseDiagnostic error(std::size_t start, std::size_t end, std::string_view code, DiagnosticArgs args = {}) {
        if (lx_.spans_only) return span_only_diagnostic(start, end, code);
        return make_diagnostic(src_, start, end, code, std::move(args));
    }

    // A byte that does not decode arrives as U+FFFD with length 1 and is reported as that
    // character over one byte.
    ParseDiagnostic unexpected_at(std::size_t at, const Decoded& d) {
        if (lx_.spans_only) return span_only_diagnostic(at, at + d.len, "character.unexpected");
        std::string character;
        append_utf8(character, d.cp);
        auto [code, args] =
            unexpected_character(std::move(character), fmt::format("{:04X}", static_cast<std::uint32_t>(d.cp)));
        return error(at, at + d.len, code, std::move(args));
    }

    // Past the end this yields NUL, which equals none of the characters it is compared with, so
    // callers can look ahead without a bounds test.
    char byte_at(std::size_t i) const { return i < src_.size() ? src_[i] : '\0'; }
    bool digit_at(std::size_t i) const { return i < src_.size() && is_digit(static_cast<unsigned char>(src_[i])); }

    // Reads a string or raw name from its opening quote. The token's text is the content with
    // escapes replaced, while its span includes both quotes: `"a\n"` covers 5 bytes but holds 2
    // characters.
    std::expected<void, ParseDiagnostic> quoted(char32_t quote, bool space) {
        const std::size_t open = lx_.pos;
        const bool raw = quote == '`';
        ++lx_.pos;
        std::string text;
        for (;;) {
            const std::size_t at = lx_.pos;
            // A string may run over line breaks, a raw name may not.
            if (at >= src_.size() || (raw && src_[at] == '\n'))
                return std::unexpected(error(open, at, raw ? "raw.unterminated" : "string.unterminated"));
            const Decoded d = decode_at(src_, at);
            if (!d.valid) return std::unexpected(unexpected_at(at, d));
            if (d.cp == quote) {
                ++lx_.pos;
                push(raw ? TokenKind::RawName : TokenKind::String, open, lx_.pos, space, std::move(text));
                return {};
            }
            if (d.cp == '\\') {
                // `lex_escape` consumes the whole escape, so an escaped quote is not seen by the
                // test above and does not end the text.
                auto c = lex_escape(lx_, quote);
                if (!c) return std::unexpected(std::move(c.error()));
                append_utf8(text, *c);
                continue;
            }
            text.append(src_.substr(at, d.len));
            lx_.pos += d.len;
        }
    }

    // Collects the number's text without its precision, then picks the kind: `12` is an `Integer`
    // of whatever length, `1.5` a `Decimal`, `1.5@40` a `BigNumber` with precision 40. A precision
    // error leaves `pos` at the first digit, a range error leaves it after the number.
    std::expected<void, ParseDiagnostic> number(bool space) {
        const std::size_t first = lx_.pos;
        std::size_t i = first;
        while (digit_at(i)) ++i;
        std::string text(src_.substr(first, i - first));
        bool fraction_or_exponent = false;
        // The dot belongs to the number if a digit follows. `1..5` is read as `1`, `..`, `5`, and
        // `1.f()` keeps its dot for the method call.
        if (byte_at(i) == '.' && digit_at(i + 1)) {
            const std::size_t from = i;
            ++i;
            while (digit_at(i)) ++i;
            text.append(src_.substr(from, i - from));
            fraction_or_exponent = true;
        }
        if (const char e = byte_at(i); e == 'e' || e == 'E') {
            const char sign = byte_at(i + 1);
            // An `e` without digits after it is left for the next token: `2em` is the integer `2`
            // and the name `em`, while `2e+3` is one number.
            const bool signed_exp = (sign == '+' || sign == '-') && digit_at(i + 2);
            if (digit_at(i + 1) || signed_exp) {
                text += 'e';
                i += 1;
                if (signed_exp) text += src_[i++];
                const std::size_t from = i;
                while (digit_at(i)) ++i;
                text.append(src_.substr(from, i - from));
                fraction_or_exponent = true;
            }
        }
        const std::size_t number_end = i;
        if (byte_at(i) == '@' && digit_at(i + 1)) {
            ++i;
            std::uint64_t bits = 0;
            bool too_big = false;
            while (digit_at(i)) {
                bits = bits * 10 + static_cast<std::uint64_t>(src_[i] - '0');
                // Held one above the limit, so that further digits cannot overflow `bits`. The
                // loop goes on to the last digit to get the whole number into the error's span.
                if (bits > kMaxPrecision) too_big = true, bits = kMaxPrecision + 1;
                ++i;
            }
            if (too_big) return std::unexpected(error(first, i, "number.precision_out_of_range"));
            lx_.pos = i;
            // The span covers `@` and the precision, the text does not.
            push(TokenKind::BigNumber, first, i, space, std::move(text), static_cast<std::uint32_t>(bits));
            return {};
        }
        lx_.pos = number_end;
        if (!fraction_or_exponent) {
            push(TokenKind::Integer, first, number_end, space, std::move(text));
            return {};
        }
        // Tested before the conversion to `double`, so a number with this many digits is not
        // subject to the range check.
        if (significant_digits(text) >= kBigNumberDigits) {
            push(TokenKind::BigNumber, first, number_end, space, std::move(text));
            return {};
        }
        // The value itself is not used; the conversion finds numbers too large for a `double`. One
        // that is too small, such as `1e-400`, passes and stays a `Decimal` with its text.
        double value = 0;
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        (void)ptr;
        if (ec == std::errc::result_out_of_range && overflows(text))
            return std::unexpected(error(first, number_end, "number.out_of_range"));
        push(TokenKind::Decimal, first, number_end, space, std::move(text));
        return {};
    }

    // Maps one character to a token, looking one byte ahead for two-character operators, and keeps
    // the bracket count. Mathematical signs share their kinds with the ASCII spellings, so the
    // parser need not know which was written: `≤` and `<=` are both `LessEqual`.
    std::expected<void, ParseDiagnostic> punctuation(const Decoded& d, bool space) {
        const std::size_t at = lx_.pos;
        const char next = byte_at(at + 1);
        TokenKind kind{};
        std::size_t len = 1;
        std::string_view text;
        switch (d.cp) {
            case '!':
                // The longer operator wins: `n!=3` is `n != 3`, not a factorial followed by `=`.
                kind = next == '=' ? (len = 2, TokenKind::NotEquals) : TokenKind::Bang;
                break;
            case '%':
                kind = TokenKind::Percent;
                break;
            case '\'':
                kind = TokenKind::Prime;
                break;
            case '(':
                kind = TokenKind::LeftParen;
                break;
            case ')':
                kind = TokenKind::RightParen;
                break;
            case '[':
                kind = TokenKind::LeftBracket;
                break;
            case ']':
                kind = TokenKind::RightBracket;
                break;
            case '{':
                kind = TokenKind::LeftBrace;
                break;
            case '}':
                kind = TokenKind::RightBrace;
                break;
            case '*':
                kind = TokenKind::Star;
                break;
            case '+':
                kind = TokenKind::Plus;
                break;
            case ',':
                kind = TokenKind::Comma;
                break;
            case '-':
                kind = next == '>' ? (len = 2, TokenKind::Arrow) : TokenKind::Minus;
                break;
            case '.':
                if (next == '.') {
                    kind = TokenKind::DotDot, len = 2;
                } else if (is_digit(static_cast<unsigned char>(next))) {
                    // Refuses `.5` and also `x.5`. The dot of `1.5` does not get here, as `number`
                    // takes it.
                    return std::unexpected(error(at, at + 1, "number.no_leading_digit"));
                } else {
                    kind = TokenKind::Dot;
                }
                break;
            case '/':
                kind = TokenKind::Slash;
                break;
            case ':':
                kind = next == '=' ? (len = 2, TokenKind::ColonEquals) : TokenKind::Colon;
                break;
            case ';':
                kind = TokenKind::Semicolon;
                break;
            case '<':
                kind = next == '=' ? (len = 2, TokenKind::LessEqual) : TokenKind::Less;
                break;
            case '=':
                if (next == '=')
                    kind = TokenKind::Equals, len = 2;
                else if (next == '>')
                    kind = TokenKind::FatArrow, len = 2;
                else
                    kind = TokenKind::Equals;
                break;
            case '>':
                kind = next == '=' ? (len = 2, TokenKind::GreaterEqual) : TokenKind::Greater;
                break;
            case '^':
                kind = TokenKind::Caret;
                break;
            case 0x00B7:
            case 0x00D7:
                kind = TokenKind::Star;
                break;
            case 0x00AC:
                // Signs for words become names with the word as text, so `¬` passes the parser's
                // test for `not`. The span still covers the sign's own bytes.
                kind = TokenKind::Name, text = "not";
                break;
            case 0x03C0:
                kind = TokenKind::Name, text = "pi";
                break;
            case 0x2192:
                kind = TokenKind::Arrow;
                break;
            case 0x21D2:
                kind = TokenKind::FatArrow;
                break;
            case 0x2208:
                kind = TokenKind::Name, text = "in";
                break;
            case 0x2212:
                kind = TokenKind::Minus;
                break;
            case 0x221A:
                kind = TokenKind::Radical;
                break;
            case 0x221E:
                kind = TokenKind::Name, text = "inf";
                break;
            case 0x2227:
                kind = TokenKind::Name, text = "and";
                break;
            case 0x2228:
                kind = TokenKind::Name, text = "or";
                break;
            case 0x2260:
                kind = TokenKind::NotEquals;
                break;
            case 0x2264:
                kind = TokenKind::LessEqual;
                break;
            case 0x2265:
                kind = TokenKind::GreaterEqual;
                break;
            default:
                return std::unexpected(unexpected_at(at, d));
        }
        // The lengths set above count ASCII characters; a sign outside ASCII takes as many bytes
        // as were decoded, such as 3 for `→`.
        if (d.cp >= 0x80) len = d.len;
        Token& t = push(kind, at, at + len, space);
        if (!text.empty()) {
            t.text = text;
            t.ref = NameRef::resolve(text);
        }
        lx_.pos = at + len;
        // Brackets are counted without being matched, so `(]` returns to depth 0. The parser is
        // what reports a wrong closer.
        if (kind == TokenKind::LeftParen || kind == TokenKind::LeftBracket || kind == TokenKind::LeftBrace) {
            if (++lx_.depth > lx_.deepest) lx_.deepest = lx_.depth;
        } else if ((kind == TokenKind::RightParen || kind == TokenKind::RightBracket ||
                    kind == TokenKind::RightBrace) &&
                   lx_.depth > 0) {
            // A closer without an opener leaves the depth at 0 instead of wrapping the unsigned
            // count.
            --lx_.depth;
        }
        return {};
    }

    Lexer& lx_;
    std::string_view src_;
};

}  // namespace

std::expected<void, ParseDiagnostic> tokenize(Lexer& lexer) { return Scanner(lexer).run(); }

// On an error the tokens read so far go away with the local lexer; a caller that wants them uses
// the overload above.
std::expected<std::vector<Token>, ParseDiagnostic> tokenize(std::string_view text) {
    Lexer lexer(text);
    if (auto r = tokenize(lexer); !r) return std::unexpected(std::move(r.error()));
    return std::move(lexer.tokens);
}

// Besides the fixed letters it accepts the quote in use: `\"` is valid in a string but unknown in
// a raw name. On success `pos` is just after the escape.
std::expected<char32_t, ParseDiagnostic> lex_escape(Lexer& lexer, char32_t quote) {
    const std::string_view src = lexer.source;
    const std::size_t b = lexer.pos;
    auto fail = [&](std::size_t end, std::string_view code, DiagnosticArgs args = {}) {
        if (lexer.spans_only) return std::unexpected(span_only_diagnostic(b, end, code));
        return std::unexpected(make_diagnostic(src, b, end, code, std::move(args)));
    };
    advance_char(lexer);
    if (lexer.pos >= src.size()) return fail(src.size(), "escape.unterminated");
    const Decoded d = decode_at(src, lexer.pos);
    // A bad byte is reported by itself, not with the backslash, under the same code as elsewhere
    // in the text.
    if (!d.valid) {
        if (lexer.spans_only)
            return std::unexpected(span_only_diagnostic(lexer.pos, lexer.pos + 1, "character.unexpected"));
        std::string character;
        append_utf8(character, d.cp);
        auto [code, args] = unexpected_character(std::move(character), "FFFD");
        return std::unexpected(make_diagnostic(src, lexer.pos, lexer.pos + 1, code, std::move(args)));
    }
    lexer.pos += d.len;
    switch (d.cp) {
        case '0':
            return U'\0';
        case '\\':
            return U'\\';
        case 'n':
            return U'\n';
        case 'r':
            return U'\r';
        case 't':
            return U'\t';
        default:
            break;
    }
    if (d.cp == quote) return quote;
    if (d.cp != 'u') {
        // Returns first so that the escape's text is not built for an error without arguments.
        if (lexer.spans_only) return fail(lexer.pos, "escape.unknown");
        return fail(lexer.pos, "escape.unknown",
                    diagnostic_args(std::pair{std::string_view("escape"),
                                              DiagnosticArg::text(std::string(src.substr(lexer.pos - d.len, d.len)))}));
    }
    if (lexer.pos >= src.size() || src[lexer.pos] != '{') return fail(lexer.pos, "escape.unicode_open");
    ++lexer.pos;
    std::uint64_t value = 0;
    bool overflow = false;
    std::size_t count = 0;
    while (lexer.pos < src.size() && is_hex(static_cast<unsigned char>(src[lexer.pos]))) {
        const char h = src[lexer.pos];
        // `is_hex` has passed `h`, so what is above `9` is a letter, and `| 0x20` folds its case:
        // `F` gives 15.
        const unsigned v = h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10;
        value = value * 16 + v;
        // Held at 0x100000000, from which one more digit gives at most 0x100000000F, so `value`
        // cannot wrap however many digits follow.
        if (value > 0xFFFFFFFFu) overflow = true, value = 0xFFFFFFFFu + 1ull;
        ++lexer.pos, ++count;
    }
    if (lexer.pos >= src.size() || src[lexer.pos] != '}') return fail(lexer.pos, "escape.unicode_close");
    ++lexer.pos;
    if (count == 0 || overflow || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return fail(lexer.pos, "escape.not_a_code_point");
    return static_cast<char32_t>(value);
}

// An invalid byte decodes with length 1, so repeated calls get through malformed text as well.
std::uint64_t advance_char(Lexer& lexer) {
    const std::uint64_t old = lexer.pos;
    lexer.pos += decode_at(lexer.source, lexer.pos).len;
    return old;
}

// Zeros before the first nonzero digit do not count, zeros after it do, and the exponent is cut
// off first: `0.0120e50` gives 3.
std::size_t significant_digits(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    const std::size_t lead = mantissa.find_first_of("123456789");
    if (lead == std::string_view::npos) return 0;
    std::size_t count = 1;
    for (char c : mantissa.substr(lead + 1))
        if (c >= '0' && c <= '9') ++count;
    return count;
}

std::pair<std::string_view, DiagnosticArgs> unexpected_character(std::string character, std::string code_point) {
    DiagnosticArgs args;
    args.emplace("character", DiagnosticArg::text(std::move(character)));
    args.emplace("code_point", DiagnosticArg::text(std::move(code_point)));
    return {"character.unexpected", std::move(args)};
}

}  // namespace tessarin::syntax

/*
 * Reads tokens out of input that may be broken, and finds the call around a cursor from tokens
 * alone. classify_tokens lexes from a moving start: at an error it keeps the tokens of the longest
 * prefix it finds that lexes, records the failed stretch and goes on behind it. call_at_cursor
 * then needs no parse, just the tokens in input order and a stack of open brackets. Offsets are
 * bytes, moved back to character starts wherever they cut the text.
 */
#include "assist/editor.hpp"

#include <algorithm>

#include "platform/utf8_text.hpp"
#include "syntax/lexer.hpp"

namespace tessarin::assist {

using syntax::Token;
using syntax::TokenKind;

namespace {

constexpr std::size_t kMaxErrorSpans = 100;

/// `offset` clamped to `s` and moved back to the start of its character.
std::size_t boundary_at_or_before(std::string_view s, std::uint64_t offset) {
    auto i = static_cast<std::size_t>(std::min<std::uint64_t>(offset, s.size()));
    while (i > 0 && !platform::is_char_boundary(s, i)) --i;
    return i;
}

// Zero for empty text, otherwise the bytes up to the next boundary, so that a two-byte character
// such as π is skipped whole.
std::size_t next_char_length(std::string_view s) {
    std::size_t n = s.empty() ? 0 : 1;
    while (!platform::is_char_boundary(s, n)) ++n;
    return n;
}

// Tokens carry offsets relative to the part that was lexed; adding its start makes them offsets
// into the whole input. A prefix drops its EndOfInput, which would otherwise appear in the middle
// of the result.
void append_shifted(std::vector<Token>& out, std::vector<Token>& tokens, std::uint64_t by, bool keep_end) {
    for (auto& t : tokens) {
        if (!keep_end && t.kind == TokenKind::EndOfInput) continue;
        t.start += by;
        t.end += by;
        out.push_back(std::move(t));
    }
}

}  // namespace

EditorTokens classify_tokens(std::string_view text) {
    EditorTokens out;
    // Every run lexes afresh from its own start, into one buffer: a buffer of
    // its own would be sized for the whole rest of the text, and an error's
    // message and excerpt (a scan of its line) are never read here, so a text
    // with many errors costs no more than one lexing of it or two.
    std::vector<Token> buffer;
    // The buffer's storage is lent to the lexer and taken back on failure too; its tokens are used
    // just after a success.
    const auto lex = [&buffer](std::string_view part) {
        syntax::Lexer lexer(part);
        lexer.spans_only = true;
        buffer.clear();
        lexer.tokens = std::move(buffer);
        auto lexed = syntax::tokenize(lexer);
        buffer = std::move(lexer.tokens);
        return lexed;
    };
    std::size_t p = 0;
    for (;;) {
        const std::string_view rest = text.substr(p);
        const auto lexed = lex(rest);
        if (lexed) {
            append_shifted(out.tokens, buffer, p, true);
            break;
        }
        std::size_t pos = boundary_at_or_before(rest, lexed.error().start);
        // The text before the error may fail on its own, earlier; shorten
        // until a prefix lexes or its error no longer moves back.
        for (;;) {
            const auto prefix = lex(rest.substr(0, pos));
            if (prefix) {
                append_shifted(out.tokens, buffer, p, false);
                break;
            }
            // pos gets strictly smaller on each retry, so the loop ends.
            const std::size_t earlier = boundary_at_or_before(rest, std::min<std::uint64_t>(prefix.error().start, pos));
            if (earlier >= pos) break;
            pos = earlier;
        }
        // The span never ends before it starts. With p = 4 and an error at 3 to 5 in the rest, it
        // becomes 7 to 9 and lexing resumes at 9. An empty error at the very start is widened to
        // one character, or p would stay where it is.
        std::size_t u = std::max(boundary_at_or_before(rest, lexed.error().end), pos);
        if (u == 0) u = next_char_length(rest);
        out.error_spans.emplace_back(p + pos, p + u);
        p += u;
        if (u == 0) break;
        if (out.error_spans.size() == kMaxErrorSpans) {
            if (p < text.size()) out.error_spans.emplace_back(p, text.size());
            break;
        }
    }
    return out;
}

std::size_t cursor_in_text(std::string_view text, std::uint64_t cursor) { return boundary_at_or_before(text, cursor); }

std::optional<CallAtCursor> call_at_cursor(std::span<const Token> tokens, std::uint64_t cursor) {
    struct Entry {
        CallAtCursor call;
        bool is_call = false;
        bool at_argument_start = true;
    };
    std::vector<Entry> stack;
    // A bracket that starts exactly at the cursor is not yet open, while one that ends there is.
    for (std::size_t i = 0; i < tokens.size() && tokens[i].start < cursor; ++i) {
        const Token& t = tokens[i];
        bool was_at_start = false;
        // Read and cleared before the switch, because the flag describes the position of the
        // current token; a comma sets it again for the next one.
        if (!stack.empty()) {
            was_at_start = stack.back().at_argument_start;
            stack.back().at_argument_start = false;
        }
        switch (t.kind) {
            case TokenKind::LeftParen:
            case TokenKind::LeftBracket:
            case TokenKind::LeftBrace: {
                Entry e;
                // In `f (x)` the space makes a multiplication, so the bracket is no call, but it
                // is still pushed to give its closing bracket something to pop.
                if (t.kind == TokenKind::LeftParen && !t.space_before && i > 0 &&
                    (tokens[i - 1].kind == TokenKind::Name || tokens[i - 1].kind == TokenKind::RawName)) {
                    e.is_call = true;
                    if (tokens[i - 1].kind == TokenKind::Name) e.call.name = tokens[i - 1].text;
                    // In `x.f(` the receiver already fills argument 0.
                    if (i > 1 && tokens[i - 2].kind == TokenKind::Dot) e.call.argument_index = 1;
                }
                stack.push_back(std::move(e));
                break;
            }
            case TokenKind::RightParen:
            case TokenKind::RightBracket:
            case TokenKind::RightBrace:
                // Bracket kinds are not compared, and a stray closing bracket is ignored.
                if (!stack.empty()) stack.pop_back();
                break;
            case TokenKind::Comma:
                if (!stack.empty()) {
                    ++stack.back().call.argument_index;
                    stack.back().at_argument_start = true;
                }
                break;
            case TokenKind::Name:
                // The `=` may lie beyond the cursor. `f(x, order = 2` records the name order and
                // position 1.
                if (!stack.empty() && i + 1 < tokens.size() && tokens[i + 1].kind == TokenKind::Equals) {
                    auto& top = stack.back().call;
                    if (was_at_start) top.keyword_positions.push_back(top.argument_index);
                    top.keyword_names.push_back(t.text);
                }
                break;
            default:
                break;
        }
    }
    const bool direct = !stack.empty() && stack.back().is_call;
    // Lists and grouping parentheses inside the call are passed over: at the end of `f(a, [b, c`
    // the result is f with argument index 1 and direct false, since the inner comma counts for the
    // list.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (it->is_call) {
            CallAtCursor found = std::move(it->call);
            found.direct = direct;
            return found;
        }
    }
    return std::nullopt;
}

}  // namespace tessarin::assist

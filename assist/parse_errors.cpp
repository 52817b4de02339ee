/*
 * Turns one parser error into one diagnostic with a message key, named arguments and at times a
 * fix. Touching stars in the token scan are looked for first, then the nesting limit, then a
 * bracket left open; after these the parser's error code chooses the message. The parser's code
 * and arguments are then added under names starting with "detail.", except for the nesting limit.
 * With an empty token list, the choice of message rests on the error code.
 */
#include "assist/parse_errors.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "assist/editor.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::assist {

using syntax::Token;
using syntax::TokenKind;

namespace {

// token points into the caller's token list, so this value must not outlive that list.
struct OpenBracket {
    const Token* token;
    std::string_view close;
};

// Pushes each opener and pops it on a matching closer. At the first mismatch the innermost open
// bracket is returned, so "(a]" reports the round one. When the tokens run out the innermost is
// returned again: "([1" reports the square one.
std::optional<OpenBracket> find_unclosed_bracket(std::span<const Token> tokens) {
    std::vector<OpenBracket> stack;
    for (const Token& t : tokens) {
        std::string_view close;
        switch (t.kind) {
            case TokenKind::LeftParen:
                stack.push_back({&t, ")"});
                continue;
            case TokenKind::LeftBracket:
                stack.push_back({&t, "]"});
                continue;
            case TokenKind::LeftBrace:
                stack.push_back({&t, "}"});
                continue;
            case TokenKind::RightParen:
                close = ")";
                break;
            case TokenKind::RightBracket:
                close = "]";
                break;
            case TokenKind::RightBrace:
                close = "}";
                break;
            default:
                continue;
        }
        // A closer with nothing open is passed over, since no opener is waiting for it.
        if (stack.empty()) continue;
        if (stack.back().close != close) return stack.back();
        stack.pop_back();
    }
    if (stack.empty()) return std::nullopt;
    return stack.back();
}

/// The text of `start..end` when it is a slice of `s` on character boundaries.
std::optional<std::string_view> slice(std::string_view s, std::uint64_t start, std::uint64_t end) {
    // The range tests come first, so that the boundary tests get offsets no greater than the
    // length of s.
    if (start > end || end > s.size() || !platform::is_char_boundary(s, start) || !platform::is_char_boundary(s, end))
        return std::nullopt;
    return s.substr(start, end - start);
}

/// The first two star tokens that touch, as one span.
std::optional<std::pair<std::uint64_t, std::uint64_t>> double_star(std::span<const Token> tokens) {
    // Writing i + 1 < size keeps an empty list from wrapping below zero. In "2**3" the stars at
    // 1..2 and 2..3 give the span 1..3; in "2 * * 3" they do not touch and are skipped.
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (tokens[i].kind == TokenKind::Star && tokens[i + 1].kind == TokenKind::Star &&
            tokens[i].end == tokens[i + 1].start)
            return std::pair{tokens[i].start, tokens[i + 1].end};
    }
    return std::nullopt;
}

}  // namespace

Diagnostic describe_parse_diagnostic(std::string_view text, const syntax::ParseDiagnostic& error,
                                     std::span<const Token> tokens) {
    const Span span = span_within(text, error.start, error.end);
    const std::string detail = error.message;
    const LintMessage* key = nullptr;
    LintArgs args;
    std::optional<Fix> fix;
    std::vector<std::string> names;  // owned argument names copied from the parser

    // Touching stars anywhere in the scan take precedence over the parser's code. The fix covers
    // the stars, while the diagnostic itself keeps the span of the parser's error.
    if (auto stars = double_star(tokens)) {
        key = &msg::invalid_power;
        args.emplace_back("detail", detail);
        const Span s = span_within(text, stars->first, stars->second);
        fix = make_fix(msg::fix_use_power, {}, s.start, s.end, "^");
    } else if (error.code == "nesting.too_deep") {
        key = &msg::nesting_limit;
        args.emplace_back("max", "1000");
    } else if (auto open = tokens.empty() ? std::nullopt : find_unclosed_bracket(tokens)) {
        key = &msg::unclosed_bracket;
        const Token& t = *open->token;
        const auto at = static_cast<std::size_t>(std::min<std::uint64_t>(t.start, text.size()));
        const std::string_view before = text.substr(0, at);
        const std::size_t line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
        args.emplace_back("detail", detail);
        args.emplace_back("open", std::string(slice(text, t.start, t.end).value_or("bracket")));
        args.emplace_back("line", std::to_string(1 + std::count(before.begin(), before.end(), '\n')));
        // Counted in characters, not bytes: a two-byte letter before the bracket moves the column
        // by one.
        args.emplace_back("column", std::to_string(1 + platform::count_chars(before.substr(line_start))));
        args.emplace_back("close", std::string(open->close));
        // The closer is offered only when the parser's error starts at the end of the text. It is
        // a single bracket: "([1" is offered "]", which leaves the round one open.
        if (error.start == text.size())
            fix = make_fix(msg::fix_insert, {{"text", std::string(open->close)}}, span.start, span.end,
                           std::string(open->close));
    } else if (error.code == "numbers.adjacent") {
        key = call_at_cursor(tokens, error.start) ? &msg::adjacent_numbers_call : &msg::adjacent_numbers;
        args.emplace_back("detail", detail);
    } else {
        const std::string_view code = error.code;
        if (code == "raw.unterminated" || code == "string.unterminated" || code == "escape.unterminated")
            key = &msg::unterminated_literal;
        else if (code == "lambda.parameters")
            key = &msg::invalid_binder;
        else if (code == "separator.expected")
            key = &msg::missing_comma;
        else if (code == "number.out_of_range" || code == "number.precision_out_of_range")
            key = &msg::number_out_of_range_syntax;
        else
            key = &msg::syntax_error;
        args.emplace_back("detail", detail);
    }

    if (key != &msg::nesting_limit) {
        args.emplace_back("detail.code", std::string(error.code));
        // Reserve first: the argument names point into `names`.
        names.reserve(error.args.size() * 2);
        for (const auto& [name, value] : error.args) {
            const std::string full = "detail." + std::string(name);
            if (const auto* s = std::get_if<std::string>(&value.value)) {
                names.push_back(full);
                args.emplace_back(names.back(), *s);
            } else {
                // A nested message becomes two arguments. For one named "n", "detail.n.code" holds
                // its code and "detail.n" its rendered text, or an empty string when there is no
                // rendering. These two names are why the reserve above counts double.
                const auto& phrase = std::get<syntax::DiagnosticArg::Message>(value.value);
                names.push_back(full + ".code");
                args.emplace_back(names.back(), std::string(phrase.code));
                names.push_back(full);
                args.emplace_back(names.back(), syntax::render_message(phrase.code, {}).value_or(std::string{}));
            }
        }
    }

    Diagnostic d = lint_diagnostic(Severity::error, *key, std::move(args), span.start, span.end);
    if (fix) d.fixes.push_back(std::move(*fix));
    return d;
}

}  // namespace tessarin::assist

/*
 * Colours query text in two passes over its tokens. The first records, for each token, which
 * call's parenthesis directly encloses it; the second picks a class from the token's kind, its
 * name entry and the token after it. The text is parsed only when pi, e or i is written like a
 * call, and then at most once. Spans of text that did not lex are appended last and sorted into
 * place.
 */
#include "assist/highlight.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "assist/editor.hpp"
#include "syntax/big_stack.hpp"
#include "syntax/builtins.hpp"
#include "syntax/builtins_tree.hpp"
#include "syntax/parser.hpp"

namespace tessarin::assist {

using syntax::Token;
using syntax::TokenKind;

namespace {

/// Below this many tokens the parse cannot nest deep enough to need a stack of its own.
constexpr std::size_t kInlineParseTokens = 200;

// A plain cast would wrap, and a span far into a huge text would then sort to the front.
std::uint32_t offset32(std::uint64_t offset) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, std::numeric_limits<std::uint32_t>::max()));
}

// Compares by declaration order with both ends included, so reordering the TokenKind enumerators
// changes which tokens count as punctuation.
bool between(TokenKind k, TokenKind first, TokenKind last) {
    return static_cast<int>(k) >= static_cast<int>(first) && static_cast<int>(k) <= static_cast<int>(last);
}

/// The constants among pi, e and i that `text` calls as the user's own
/// functions; empty when it does not parse.
std::vector<std::string> constants_called(std::string_view text, std::size_t token_count) {
    // The names are copied into strings because found holds only views, while the parsed
    // statements end with this lambda.
    auto collect = [text] {
        std::vector<std::string> names;
        auto parsed = syntax::parse_query(text);
        if (!parsed) return names;
        std::vector<std::string_view> found;
        for (const auto& statement : *parsed) syntax::collect_constants_called(statement, found);
        names.assign(found.begin(), found.end());
        return names;
    };
    // Short input is parsed on the current stack. Longer input gets a stack of its own, and if
    // that call yields no result, no constant is taken as called and all of them keep their
    // constant colour.
    if (token_count < kInlineParseTokens) return collect();
    auto ran = syntax::call_with_stack(syntax::kParserStackBytes, collect);
    return ran ? std::move(*ran) : std::vector<std::string>{};
}

/// True when built-in `callee` takes `name` as a keyword argument, or `name`
/// is an option keyword that any call takes.
bool is_parameter(std::string_view callee, std::string_view name) {
    if (const auto* f = syntax::lookup_builtin(callee)) {
        for (const auto& slot : f->slots) {
            if (slot.takes_keyword(name)) return true;
        }
    }
    // Reached for a callee that is not a built-in as well, so a user's function still gets its
    // option keywords coloured.
    return syntax::option_keyword(name);
}

/// The callee of the parenthesis `tokens[i]` when it opens a call (written
/// right after a name; empty for a raw name), else none.
std::optional<std::string_view> callee_before(const std::vector<Token>& tokens, std::size_t i) {
    // A space before the parenthesis makes it a multiplication, as in `sin (x)`, so it has no
    // callee.
    if (tokens[i].space_before || i == 0) return std::nullopt;
    if (tokens[i - 1].kind == TokenKind::Name) return tokens[i - 1].text;
    if (tokens[i - 1].kind == TokenKind::RawName) return std::string_view();
    return std::nullopt;
}

}  // namespace

std::vector<HighlightSpan> highlight_classes(std::string_view text) {
    const EditorTokens lexed = classify_tokens(text);
    const std::vector<Token>& tokens = lexed.tokens;

    // The innermost open bracket before each token: the callee's name when it
    // is a call's parenthesis, none for any other bracket or at the top level.
    std::vector<std::optional<std::string_view>> enclosing(tokens.size());
    {
        std::vector<std::optional<std::string_view>> stack;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            // Recorded before the stack changes: an opening bracket gets what surrounds it, and a
            // closing one gets the bracket it closes. In `f(x, [a])`, `x` has the callee "f" and
            // `a` has none.
            if (!stack.empty()) enclosing[i] = stack.back();
            const TokenKind k = tokens[i].kind;
            if (k == TokenKind::LeftParen || k == TokenKind::LeftBracket || k == TokenKind::LeftBrace) {
                stack.push_back(k == TokenKind::LeftParen ? callee_before(tokens, i) : std::nullopt);
            } else if ((k == TokenKind::RightParen || k == TokenKind::RightBracket || k == TokenKind::RightBrace) &&
                       !stack.empty()) {
                // The kinds are not compared, so in broken input any closing bracket ends the
                // innermost open one. A closing bracket with nothing open is ignored.
                stack.pop_back();
            }
        }
    }

    // Unset means not yet computed, which differs from a computed empty list, so a text that does
    // not parse is not parsed again for the next constant.
    std::optional<std::vector<std::string>> called_constants;
    std::vector<HighlightSpan> spans;
    spans.reserve(tokens.size() + lexed.error_spans.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const Token* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
        const bool called = next && next->kind == TokenKind::LeftParen && !next->space_before;
        TokenClass cls = TokenClass::Operator;
        switch (t.kind) {
            case TokenKind::Integer:
            case TokenKind::Decimal:
            case TokenKind::BigNumber:
                cls = TokenClass::Number;
                break;
            case TokenKind::String:
                cls = TokenClass::String;
                break;
            case TokenKind::RawName:
                cls = called ? TokenClass::Call : TokenClass::Name;
                break;
            case TokenKind::Newline:
            case TokenKind::EndOfInput:
                continue;
            case TokenKind::Name: {
                // The tests for a name run from strongest to weakest: grammar keyword, parameter,
                // constant, built-in, then plain name. The first that holds decides.
                const syntax::NameEntry* entry = syntax::entry_of(t);
                if (entry != nullptr && entry->grammar_keyword) {
                    cls = TokenClass::Keyword;
                    break;
                }
                // In `limit(f, x = 0, direction = left)` only names the callee takes as keywords
                // become parameters. Others before an equals sign, such as a variable being bound,
                // fall through to the tests below.
                if (next && next->kind == TokenKind::Equals && enclosing[i] && is_parameter(*enclosing[i], t.text)) {
                    cls = TokenClass::Parameter;
                    break;
                }
                if (entry != nullptr && entry->constant) {
                    cls = TokenClass::Constant;
                    // A constant before a parenthesis keeps its constant colour unless the parse
                    // shows that the user calls it as a function.
                    if (called && (t.text == "pi" || t.text == "e" || t.text == "i")) {
                        if (!called_constants) called_constants = constants_called(text, tokens.size());
                        if (std::ranges::find(*called_constants, t.text.view()) != called_constants->end()) {
                            cls = TokenClass::Call;
                        }
                    }
                    break;
                }
                if (const auto* f = entry != nullptr ? entry->builtin : nullptr) {
                    // An unreserved built-in written without a parenthesis may be the user's
                    // variable, so it is coloured as a name.
                    cls = (!called && f->unreserved) ? TokenClass::Name : TokenClass::Function;
                    break;
                }
                cls = called ? TokenClass::Call : TokenClass::Name;
                break;
            }
            default:
                // Tokens outside this range keep the Operator class set before the switch.
                if (between(t.kind, TokenKind::LeftParen, TokenKind::Semicolon)) cls = TokenClass::Punctuation;
                break;
        }
        spans.push_back({offset32(t.start), offset32(t.end), cls});
    }
    for (const auto& [start, end] : lexed.error_spans) {
        spans.push_back({offset32(start), offset32(end), TokenClass::Error});
    }
    std::ranges::stable_sort(spans, {}, &HighlightSpan::start);
    return spans;
}

}  // namespace tessarin::assist

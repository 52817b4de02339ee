#include "syntax/parser.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "syntax/builtins.hpp"
#include "syntax/lexer.hpp"

namespace tessarin::syntax {
namespace {

// Propagates a failed sub-parse: the diagnostic is already stored.
// Propagates a failed sub-parse (the diagnostic is already stored); `var`
// names the result in place, so no second node lives in the frame.
#define TRY(var, call)                   \
    auto var##_opt = (call);             \
    if (!var##_opt) return std::nullopt; \
    Expr& var = *var##_opt

// The same inside a level that returns one named result on every path, so
// that the result is built in place (no move per level on the way up).
#define TRY_OR_DROP(result, var, call) \
    auto var##_opt = (call);           \
    if (!var##_opt) {                  \
        result.reset();                \
        return result;                 \
    }                                  \
    Expr& var = *var##_opt

constexpr std::string_view kMaxText = "1000";

bool is_keyword(std::string_view w) {
    return w == "or" || w == "if" || w == "in" || w == "and" || w == "not" || w == "otherwise";
}

bool is_number(const Token& t) {
    return t.kind == TokenKind::Integer || t.kind == TokenKind::Decimal || t.kind == TokenKind::BigNumber;
}

bool starts_operand(const Token& t) {
    switch (t.kind) {
        case TokenKind::Integer:
        case TokenKind::Decimal:
        case TokenKind::BigNumber:
        case TokenKind::RawName:
        case TokenKind::LeftParen:
        case TokenKind::Radical:
            return true;
        case TokenKind::Name:
            return !is_keyword(t.text);
        default:
            return false;
    }
}

std::string_view spelling(TokenKind k) {
    switch (k) {
        case TokenKind::LeftParen:
            return "(";
        case TokenKind::RightParen:
            return ")";
        case TokenKind::LeftBracket:
            return "[";
        case TokenKind::RightBracket:
            return "]";
        case TokenKind::LeftBrace:
            return "{";
        case TokenKind::RightBrace:
            return "}";
        case TokenKind::Comma:
            return ",";
        case TokenKind::Semicolon:
            return ";";
        case TokenKind::Colon:
            return ":";
        case TokenKind::ColonEquals:
            return ":=";
        case TokenKind::Dot:
            return ".";
        case TokenKind::DotDot:
            return "..";
        case TokenKind::Prime:
            return "'";
        case TokenKind::Bang:
            return "!";
        case TokenKind::Plus:
            return "+";
        case TokenKind::Minus:
            return "-";
        case TokenKind::Star:
            return "*";
        case TokenKind::Slash:
            return "/";
        case TokenKind::Percent:
            return "%";
        case TokenKind::Caret:
            return "^";
        case TokenKind::Equals:
            return "=";
        case TokenKind::NotEquals:
            return "!=";
        case TokenKind::Less:
            return "<";
        case TokenKind::LessEqual:
            return "<=";
        case TokenKind::Greater:
            return ">";
        case TokenKind::GreaterEqual:
            return ">=";
        case TokenKind::Arrow:
            return "->";
        case TokenKind::FatArrow:
            return "=>";
        case TokenKind::Radical:
            return "\u221A";
        default:
            return "";
    }
}

std::optional<ComparisonOp> comparison_op(const Token& t) {
    switch (t.kind) {
        case TokenKind::Equals:
            return ComparisonOp::Equal;
        case TokenKind::NotEquals:
            return ComparisonOp::NotEqual;
        case TokenKind::Less:
            return ComparisonOp::Less;
        case TokenKind::LessEqual:
            return ComparisonOp::LessEqual;
        case TokenKind::Greater:
            return ComparisonOp::Greater;
        case TokenKind::GreaterEqual:
            return ComparisonOp::GreaterEqual;
        case TokenKind::Colon:
            return ComparisonOp::Colon;
        case TokenKind::Name:
            if (t.text == "in") return ComparisonOp::In;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

Token bare(TokenKind k) { return Token{k, {}, {}, 0, 0, false}; }

DiagnosticArgs two_args(std::string_view a, DiagnosticArg va, std::string_view b, DiagnosticArg vb) {
    DiagnosticArgs args;
    args.emplace(a, std::move(va));
    args.emplace(b, std::move(vb));
    return args;
}

DiagnosticArgs max_args() {
    return diagnostic_args(std::pair{std::string_view("max"), DiagnosticArg::text(std::string(kMaxText))});
}

// Foreign spellings that the input itself defines with `:=`, as `sen := ...`
// or `sen(x) := ...`, anywhere in the text.
std::vector<std::string> defined_names(std::span<const Token> tokens) {
    std::vector<std::string> names;
    const bool any_alias = std::any_of(tokens.begin(), tokens.end(), [](const Token& t) {
        return t.kind == TokenKind::Name && foreign_alias(t.text).has_value();
    });
    if (!any_alias) return names;

    constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);
    std::vector<std::size_t> match(tokens.size(), kNoMatch);
    std::vector<std::size_t> open;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind == TokenKind::LeftParen) {
            open.push_back(k);
        } else if (tokens[k].kind == TokenKind::RightParen && !open.empty()) {
            match[open.back()] = k;
            open.pop_back();
        }
    }
    auto kind_at = [&](std::size_t k) { return k < tokens.size() ? tokens[k].kind : TokenKind::EndOfInput; };
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.kind != TokenKind::Name || !foreign_alias(t.text)) continue;
        bool defines = kind_at(k + 1) == TokenKind::ColonEquals;
        if (!defines && kind_at(k + 1) == TokenKind::LeftParen && !tokens[k + 1].space_before &&
            match[k + 1] != kNoMatch)
            defines = kind_at(match[k + 1] + 1) == TokenKind::ColonEquals;
        if (defines && std::find(names.begin(), names.end(), t.text) == names.end()) names.push_back(t.text);
    }
    return names;
}

class Parser {
public:
    Parser(std::string_view source, std::span<const Token> tokens, Arena* arena)
        : source_(source), tokens_(tokens), defined_(defined_names(tokens_)), arena_(arena) {
        end_token_.start = end_token_.end = source.size();
    }

    std::optional<ExprList> statements() {
        ExprList out(arena_);
        for (;;) {
            while (at(TokenKind::Semicolon) || at(TokenKind::Newline)) bump();
            if (at(TokenKind::EndOfInput)) return out;
            TRY(statement, expression());
            out.push_back(std::move(statement));
            if (!at(TokenKind::Semicolon) && !at(TokenKind::Newline) && !at(TokenKind::EndOfInput))
                return fail_found("token.unexpected");
        }
    }

    ParseDiagnostic take_error() { return std::move(*error_); }

private:
    using Level = std::optional<Expr> (Parser::*)();

    // ---- tokens ----
    const Token& cur() const { return pos_ < tokens_.size() ? tokens_[pos_] : end_token_; }
    const Token& next() const { return pos_ + 1 < tokens_.size() ? tokens_[pos_ + 1] : end_token_; }
    bool at(TokenKind k) const { return cur().kind == k; }
    bool at_word(std::string_view w) const { return cur().kind == TokenKind::Name && cur().text == w; }
    void bump() {
        if (pos_ < tokens_.size() && tokens_[pos_].kind != TokenKind::EndOfInput) ++pos_;
    }
    std::uint64_t previous_end() const { return pos_ > 0 ? tokens_[pos_ - 1].end : 0; }
    // The text of the token just consumed.
    std::string take_text() const { return tokens_[pos_ - 1].text; }

    // ---- nodes: in the arena when there is one ----
    ExprBox boxed(Expr&& e) { return box(arena_, std::move(e)); }
    template <class T>
    NodeList<T> list() const {
        return NodeList<T>(arena_);
    }

    // ---- failures ----
    // Kept out of line and building their arguments inside, so that the frames
    // of the recursive level functions stay small.
    [[gnu::cold, gnu::noinline]] std::nullopt_t fail_args(std::uint64_t start, std::uint64_t end, std::string_view code,
                                                          DiagnosticArgs args) {
        if (!error_) error_ = make_diagnostic(source_, start, end, code, std::move(args));
        return std::nullopt;
    }
    [[gnu::cold, gnu::noinline]] std::nullopt_t fail(std::uint64_t start, std::uint64_t end, std::string_view code) {
        return fail_args(start, end, code, {});
    }
    [[gnu::cold, gnu::noinline]] std::nullopt_t fail_text(std::uint64_t start, std::uint64_t end, std::string_view code,
                                                          std::string_view name, std::string_view text) {
        return fail_args(start, end, code, diagnostic_args(std::pair{name, DiagnosticArg::text(std::string(text))}));
    }
    [[gnu::cold, gnu::noinline]] std::nullopt_t fail_too_deep(std::uint64_t start, std::uint64_t end) {
        return fail_args(start, end, "nesting.too_deep", max_args());
    }
    /// `code` at the current token, with the token as the `found` argument.
    [[gnu::cold, gnu::noinline]] std::nullopt_t fail_found(std::string_view code) {
        return fail_args(cur().start, cur().end, code,
                         diagnostic_args(std::pair{std::string_view("found"), describe_token(cur())}));
    }
    [[gnu::cold, gnu::noinline]] std::nullopt_t fail_separator(TokenKind close) {
        return fail_args(cur().start, cur().end, "separator.expected",
                         two_args("close", describe_token(bare(close)), "found", describe_token(cur())));
    }
    [[gnu::cold, gnu::noinline]] std::nullopt_t fail_expected(TokenKind expected) {
        return fail_args(cur().start, cur().end, "token.expected",
                         two_args("expected", describe_token(bare(expected)), "found", describe_token(cur())));
    }

    bool enter_nesting() {
        if (++depth_ <= kMaxNesting) return true;
        fail_too_deep(cur().start, cur().end);
        return false;
    }
    void leave_nesting() { --depth_; }

    bool expect(TokenKind k) {
        if (token_eq(cur(), bare(k))) {
            bump();
            return true;
        }
        fail_expected(k);
        return false;
    }

    static std::uint64_t lo(const Expr& a, const Expr& b) { return std::min(a.start, b.start); }
    static std::uint64_t hi(const Expr& a, const Expr& b) { return std::max(a.end, b.end); }

    // ---- the precedence ladder ----
    // Every level returns its operand's optional unchanged when it adds nothing,
    // so a deep pass-through costs no moves.
    std::optional<Expr> expression() {
        if (!enter_nesting()) return std::nullopt;
        auto lhs = lambda();
        if (!lhs) return lhs;
        if (at(TokenKind::ColonEquals)) {
            bump();
            TRY(rhs, expression());
            const auto s = lo(*lhs, rhs), e = hi(*lhs, rhs);
            *lhs = Expr(node::Definition{boxed(std::move(*lhs)), boxed(std::move(rhs))}, s, e);
        }
        leave_nesting();
        return lhs;
    }

    std::optional<Expr> lambda() {
        auto left = rule();
        if (!left || !at(TokenKind::FatArrow)) return left;
        bump();
        if (!enter_nesting()) return std::nullopt;
        auto params = list<Identifier>();
        if (auto* sym = left->as<node::Symbol>()) {
            params.push_back(sym->name);
        } else if (auto* tuple = left->as<node::Tuple>()) {
            for (const Expr& item : tuple->items) {
                const auto* p = item.as<node::Symbol>();
                if (p == nullptr) return fail(item.start, item.end, "lambda.parameters");
                params.push_back(p->name);
            }
        } else {
            return fail(left->start, left->end, "lambda.parameters");
        }
        TRY(body, lambda());
        const auto s = lo(*left, body), e = hi(*left, body);
        leave_nesting();
        return Expr(node::Lambda{boxed(std::move(body)), std::move(params)}, s, e);
    }

    std::optional<Expr> rule() {
        auto lhs = conditional();
        if (!lhs || !at(TokenKind::Arrow)) return lhs;
        bump();
        if (!enter_nesting()) {
            lhs.reset();
            return lhs;
        }
        TRY_OR_DROP(lhs, rhs, rule());
        leave_nesting();
        const auto s = lo(*lhs, rhs), e = hi(*lhs, rhs);
        *lhs = Expr(node::Rule{boxed(std::move(*lhs)), boxed(std::move(rhs))}, s, e);
        return lhs;
    }

    std::optional<Expr> conditional() {
        auto value = or_();
        if (!value) return value;
        std::size_t built = 0;
        while (at(TokenKind::Name)) {
            if (at_word("otherwise")) {
                const auto end = cur().end;
                bump();
                const auto s = value->start;
                *value = Expr(node::Otherwise{boxed(std::move(*value))}, s, end);
            } else if (at_word("if")) {
                bump();
                TRY_OR_DROP(value, condition, or_());
                const auto s = lo(*value, condition), e = hi(*value, condition);
                *value = Expr(node::If{boxed(std::move(*value)), boxed(std::move(condition))}, s, e);
            } else {
                break;
            }
            ++built;
            if (depth_ + built > kMaxNesting) {
                fail_too_deep(value->start, value->end);
                value.reset();
                return value;
            }
        }
        return value;
    }

    std::optional<Expr> flat_keyword(std::string_view word, Level operand, bool is_or) {
        auto first = (this->*operand)();
        if (!first || !at_word(word)) return first;
        auto operands = list<Expr>();
        operands.push_back(std::move(*first));
        while (at_word(word)) {
            bump();
            TRY_OR_DROP(first, more, (this->*operand)());
            operands.push_back(std::move(more));
        }
        const auto s = operands.front().start, e = operands.back().end;
        if (is_or) {
            *first = Expr(node::Or{std::move(operands)}, s, e);
        } else {
            *first = Expr(node::And{std::move(operands)}, s, e);
        }
        return first;
    }
    std::optional<Expr> or_() { return flat_keyword("or", &Parser::and_, true); }
    std::optional<Expr> and_() { return flat_keyword("and", &Parser::not_comparison, false); }

    std::optional<Expr> not_comparison() {
        if (at_word("not")) {
            const auto s = cur().start;
            bump();
            if (!enter_nesting()) return std::nullopt;
            TRY(operand, not_comparison());
            leave_nesting();
            const auto e = operand.end;
            return Expr(node::Not{boxed(std::move(operand))}, s, e);
        }
        auto first = range();
        if (!first || !comparison_op(cur())) return first;
        auto links = list<ComparisonLink>();
        while (auto op = comparison_op(cur())) {
            bump();
            TRY(operand, range());
            links.push_back({*op, std::move(operand)});
        }
        std::uint64_t s = first->start, e = first->end;
        bool chains_badly = false;
        for (const auto& l : links) {
            s = std::min(s, l.operand.start), e = std::max(e, l.operand.end);
            chains_badly |= l.op == ComparisonOp::In || l.op == ComparisonOp::Colon;
        }
        if (links.size() >= 2 && chains_badly) return fail(s, e, "comparison.chain");
        return Expr(node::Comparison{boxed(std::move(*first)), std::move(links)}, s, e);
    }

    std::optional<Expr> range() {
        auto from = sum();
        if (!from || !at(TokenKind::DotDot)) return from;
        bump();
        TRY_OR_DROP(from, to, sum());
        const auto s = lo(*from, to), e = hi(*from, to);
        *from = Expr(node::Range{boxed(std::move(*from)), boxed(std::move(to))}, s, e);
        return from;
    }

    std::optional<Expr> sum() {
        auto first = product();
        if (!first || (!at(TokenKind::Plus) && !at(TokenKind::Minus))) return first;
        auto terms = list<SumTerm>();
        std::uint64_t s = first->start, e = first->end;
        terms.push_back({false, std::move(*first)});
        while (at(TokenKind::Plus) || at(TokenKind::Minus)) {
            const bool negative = at(TokenKind::Minus);
            bump();
            TRY_OR_DROP(first, term, product());
            s = std::min(s, term.start), e = std::max(e, term.end);
            terms.push_back({negative, std::move(term)});
        }
        *first = Expr(node::Sum{std::move(terms)}, s, e);
        return first;
    }

    static std::optional<ProductOp> product_op(const Token& t) {
        switch (t.kind) {
            case TokenKind::Star:
                return ProductOp::Times;
            case TokenKind::Slash:
                return ProductOp::Divide;
            case TokenKind::Percent:
                return ProductOp::Remainder;
            default:
                return std::nullopt;
        }
    }

    std::optional<Expr> product() {
        auto first = signed_(&Parser::juxtaposition);
        if (!first || !product_op(cur())) return first;
        auto factors = list<ProductFactor>();
        std::uint64_t s = first->start, e = first->end;
        factors.push_back({ProductOp::Times, std::move(*first)});
        while (auto op = product_op(cur())) {
            bump();
            TRY_OR_DROP(first, factor, signed_(&Parser::juxtaposition));
            s = std::min(s, factor.start), e = std::max(e, factor.end);
            factors.push_back({*op, std::move(factor)});
        }
        *first = Expr(node::Product{std::move(factors)}, s, e);
        return first;
    }

    std::optional<Expr> signed_(Level operand_level) {
        if (!at(TokenKind::Plus) && !at(TokenKind::Minus)) return (this->*operand_level)();
        const auto s = cur().start;
        std::size_t minus = 0;
        while (at(TokenKind::Plus) || at(TokenKind::Minus)) {
            minus += at(TokenKind::Minus);
            bump();
        }
        auto operand = (this->*operand_level)();
        if (!operand) return operand;
        if (minus % 2 == 1) {
            const auto e = operand->end;
            return Expr(node::Negate{boxed(std::move(*operand))}, s, e);
        }
        operand->start = s;
        return operand;
    }

    std::optional<Expr> juxtaposition() {
        auto first = power();
        if (!first || !starts_operand(cur())) return first;
        auto factors = list<Expr>();
        std::uint64_t s = first->start, e = first->end;
        factors.push_back(std::move(*first));
        while (starts_operand(cur())) {
            if (is_number(cur()) && pos_ > 0 && is_number(tokens_[pos_ - 1])) {
                fail(tokens_[pos_ - 1].start, cur().end, "numbers.adjacent");
                first.reset();
                return first;
            }
            TRY_OR_DROP(first, factor, power());
            s = std::min(s, factor.start), e = std::max(e, factor.end);
            factors.push_back(std::move(factor));
        }
        *first = Expr(node::Juxtaposition{std::move(factors)}, s, e);
        return first;
    }

    std::optional<Expr> power() {
        auto base = postfix();
        if (!base || !at(TokenKind::Caret)) return base;
        bump();
        if (!enter_nesting()) {
            base.reset();
            return base;
        }
        TRY_OR_DROP(base, exponent, signed_(&Parser::power));
        leave_nesting();
        const auto s = lo(*base, exponent), e = hi(*base, exponent);
        *base = Expr(node::Power{boxed(std::move(*base)), boxed(std::move(exponent))}, s, e);
        return base;
    }

    // ---- primaries and postfix forms ----
    std::optional<Expr> primary() {
        while (at(TokenKind::Newline)) bump();
        const Token& t = cur();
        const auto s = t.start, e = t.end;
        switch (t.kind) {
            case TokenKind::Integer:
                bump();
                return Expr(node::Integer{take_text()}, s, e);
            case TokenKind::Decimal:
                bump();
                return Expr(node::Decimal{take_text()}, s, e);
            case TokenKind::String:
                bump();
                return Expr(node::String{take_text()}, s, e);
            case TokenKind::BigNumber:
                bump();
                return Expr(node::BigNumber{tokens_[pos_ - 1].precision, take_text()}, s, e);
            case TokenKind::Name:
                if (is_keyword(t.text)) return fail_text(s, e, "keyword.as_name", "keyword", t.text);
                bump();
                return Expr(node::Symbol{Identifier{take_text(), s, e, false}}, s, e);
            case TokenKind::RawName:
                bump();
                return Expr(node::Symbol{Identifier{take_text(), s, e, true}}, s, e);
            case TokenKind::LeftParen:
                bump();
                return parenthesised(s);
            case TokenKind::LeftBracket: {
                bump();
                if (!enter_nesting()) return std::nullopt;
                auto items = arguments(TokenKind::RightBracket, std::nullopt);
                if (!items) return std::nullopt;
                leave_nesting();
                return Expr(node::List{std::move(*items)}, s, previous_end());
            }
            case TokenKind::LeftBrace:
                bump();
                return braces(s);
            case TokenKind::Radical: {
                bump();
                if (!enter_nesting()) return std::nullopt;
                TRY(operand, postfix());
                leave_nesting();
                const auto end = operand.end;
                return Expr(node::Radical{boxed(std::move(operand))}, s, end);
            }
            default:
                return fail_found("expression.expected");
        }
    }

    static bool callable(const Expr& e) {
        if (e.as<node::Symbol>()) return true;
        if (const auto* p = e.as<node::PrimedCall>()) return !p->args.has_value();
        if (const auto* t = e.as<node::Tuple>()) return t->items.size() == 1 && t->items[0].as<node::Lambda>();
        return false;
    }

    std::string resolve_callee(const std::string& name) const {
        if (std::find(defined_.begin(), defined_.end(), name) != defined_.end()) return name;
        if (auto canonical = foreign_alias(name)) return std::string(*canonical);
        return name;
    }

    std::optional<Expr> postfix() {
        TRY(node, primary());
        std::size_t steps = 0;
        for (;;) {
            const Token& t = cur();
            if (t.kind == TokenKind::LeftParen && !t.space_before && callable(node)) {
                bump();
                const auto s = node.start;
                if (auto* sym = node.as<node::Symbol>()) {
                    Identifier callee = sym->name;
                    std::optional<std::string> called;
                    if (!callee.raw) {
                        callee.text = resolve_callee(callee.text);
                        called = callee.text;
                    }
                    auto args = arguments(TokenKind::RightParen, called);
                    if (!args) return std::nullopt;
                    node = Expr(node::Call{std::move(callee), std::move(*args)}, s, previous_end());
                } else if (auto* primed = node.as<node::PrimedCall>()) {
                    auto args = arguments(TokenKind::RightParen, std::nullopt);
                    if (!args) return std::nullopt;
                    primed->args = std::move(*args);
                    node.end = previous_end();
                } else {
                    auto args = arguments(TokenKind::RightParen, std::nullopt);
                    if (!args) return std::nullopt;
                    node = Expr(node::Apply{boxed(std::move(node)), std::move(*args)}, s, previous_end());
                }
            } else if (t.kind == TokenKind::LeftBracket) {
                bump();
                auto indices = arguments(TokenKind::RightBracket, std::nullopt);
                if (!indices) return std::nullopt;
                const auto s = node.start;
                node = Expr(node::Index{boxed(std::move(node)), std::move(*indices)}, s, previous_end());
            } else if (t.kind == TokenKind::Dot) {
                bump();
                const Token& name = cur();
                const bool ok_name =
                    (name.kind == TokenKind::Name && !is_keyword(name.text)) || name.kind == TokenKind::RawName;
                if (!ok_name) return fail_found("method.name");
                Identifier method{name.text, name.start, name.end, name.kind == TokenKind::RawName};
                bump();
                if (!at(TokenKind::LeftParen) || cur().space_before)
                    return fail_text(method.start, std::max(cur().end, method.end), "method.parentheses", "name",
                                     method.text);
                bump();
                std::optional<std::string> called;
                if (!method.raw) called = method.text;
                auto args = arguments(TokenKind::RightParen, called);
                if (!args) return std::nullopt;
                const auto s = node.start;
                node = Expr(node::MethodCall{boxed(std::move(node)), std::move(method), std::move(*args)}, s,
                            previous_end());
            } else if (t.kind == TokenKind::Prime) {
                std::uint32_t primes = 0;
                while (at(TokenKind::Prime)) {
                    bump();
                    ++primes;
                }
                const auto s = node.start, e = previous_end();
                if (auto* sym = node.as<node::Symbol>()) {
                    Identifier callee = std::move(sym->name);
                    node = Expr(node::PrimedCall{primes, std::nullopt, std::move(callee)}, s, e);
                } else {
                    node = Expr(node::Prime{primes, boxed(std::move(node))}, s, e);
                }
            } else if (t.kind == TokenKind::Bang) {
                bump();
                bool twice = false;
                if (at(TokenKind::Bang) && !cur().space_before) {
                    bump();
                    twice = true;
                }
                const auto s = node.start, e = previous_end();
                node = Expr(node::Factorial{twice, boxed(std::move(node))}, s, e);
            } else {
                return node_opt;
            }
            ++steps;
            if (depth_ + steps > kMaxNesting) return fail_too_deep(node.start, node.end);
        }
    }

    std::optional<Expr> parenthesised(std::uint64_t open) {
        if (!enter_nesting()) return std::nullopt;
        if (at(TokenKind::RightParen)) {
            bump();
            leave_nesting();
            return Expr(node::Tuple{}, open, previous_end());
        }
        TRY(first, expression());
        auto items = list<Expr>();
        items.push_back(std::move(first));
        bool sequence = false;
        if (at(TokenKind::Comma) || at(TokenKind::Semicolon)) {
            const TokenKind sep = cur().kind;
            sequence = sep == TokenKind::Semicolon;
            while (at(sep)) {
                bump();
                if (at(TokenKind::RightParen)) break;
                TRY(item, expression());
                items.push_back(std::move(item));
            }
        }
        if (!expect(TokenKind::RightParen)) return std::nullopt;
        leave_nesting();
        if (sequence) return Expr(node::Sequence{std::move(items)}, open, previous_end());
        return Expr(node::Tuple{std::move(items)}, open, previous_end());
    }

    std::optional<Expr> braces(std::uint64_t open) {
        if (!enter_nesting()) return std::nullopt;
        auto entries = list<RecordEntry>();
        for (;;) {
            if (at(TokenKind::RightBrace)) {
                bump();
                leave_nesting();
                if (entries.empty()) return Expr(node::List{}, open, previous_end());
                return Expr(node::Record{std::move(entries)}, open, previous_end());
            }
            const Token& key = cur();
            if (key.kind != TokenKind::String && key.kind != TokenKind::Name && key.kind != TokenKind::RawName)
                return fail_found("record.key");
            RecordEntry entry{key.text, key.start, key.end, Expr{}};
            bump();
            if (!expect(TokenKind::Colon)) return std::nullopt;
            TRY(value, lambda());
            entry.value = std::move(value);
            entries.push_back(std::move(entry));
            if (at(TokenKind::RightBrace)) continue;
            if (at(TokenKind::Comma)) {
                bump();
                continue;
            }
            return fail_separator(TokenKind::RightBrace);
        }
    }

    bool is_keyword_argument(const std::optional<std::string>& called) const {
        if (!called || cur().kind != TokenKind::Name || is_keyword(cur().text) || next().kind != TokenKind::Equals)
            return false;
        const BuiltinFunction* fn = lookup_builtin(*called);
        if (fn == nullptr) return false;
        const std::string& name = cur().text;
        return std::any_of(fn->slots.begin(), fn->slots.end(),
                           [&](const SlotKind& s) { return s.takes_keyword(name); }) ||
               option_keyword(name);
    }

    std::optional<ExprList> arguments(TokenKind close, const std::optional<std::string>& called) {
        auto items = list<Expr>();
        for (;;) {
            if (at(close)) {
                bump();
                return items;
            }
            if (is_keyword_argument(called)) {
                const Token& name = cur();
                Identifier id{name.text, name.start, name.end, false};
                bump();
                bump();
                TRY(value, expression());
                const auto s = id.start, e = value.end;
                items.push_back(Expr(node::KeywordArgument{boxed(std::move(value)), std::move(id)}, s, e));
            } else {
                TRY(item, expression());
                items.push_back(std::move(item));
            }
            if (at(TokenKind::Comma)) {
                bump();
                continue;
            }
            if (at(close)) continue;
            return fail_separator(close);
        }
    }

    std::string_view source_;
    std::span<const Token> tokens_;
    std::vector<std::string> defined_;
    Arena* arena_ = nullptr;
    Token end_token_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::optional<ParseDiagnostic> error_;
};

#undef TRY
#undef TRY_OR_DROP

}  // namespace

std::optional<ParseDiagnostic> check_bracket_depth(std::string_view text, std::span<const Token> tokens) {
    std::size_t open = 0;
    for (const Token& t : tokens) {
        switch (t.kind) {
            case TokenKind::LeftParen:
            case TokenKind::LeftBracket:
            case TokenKind::LeftBrace:
                if (++open > kMaxNesting) return make_diagnostic(text, t.start, t.end, "nesting.too_deep", max_args());
                break;
            case TokenKind::RightParen:
            case TokenKind::RightBracket:
            case TokenKind::RightBrace:
                if (open > 0) --open;
                break;
            default:
                break;
        }
    }
    return std::nullopt;
}

std::optional<ParseDiagnostic> tokenize_checked(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) return std::nullopt;
    return check_bracket_depth(text, *tokens);
}

std::expected<std::vector<Expr>, ParseDiagnostic> parse_query(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    if (auto deep = check_bracket_depth(text, *tokens)) return std::unexpected(std::move(*deep));
    Parser parser(text, *tokens, nullptr);
    auto statements = parser.statements();
    if (!statements) return std::unexpected(parser.take_error());
    std::vector<Expr> out;
    out.reserve(statements->size());
    for (Expr& statement : *statements) out.push_back(std::move(statement));
    return out;
}

std::expected<ExprList, ParseDiagnostic> parse_tokens(std::string_view text, std::span<const Token> tokens,
                                                      Arena& arena) {
    Parser parser(text, tokens, &arena);
    auto statements = parser.statements();
    if (!statements) return std::unexpected(parser.take_error());
    return std::move(*statements);
}

DiagnosticArg describe_token(const Token& token) {
    switch (token.kind) {
        case TokenKind::Integer:
        case TokenKind::Decimal:
        case TokenKind::Name:
        case TokenKind::RawName:
            return DiagnosticArg::text("`" + token.text + "`");
        case TokenKind::BigNumber:
            return DiagnosticArg::text(
                "`" + token.text + (token.precision ? "@" + std::to_string(*token.precision) : std::string{}) + "`");
        case TokenKind::String:
            return DiagnosticArg::message("found.string");
        case TokenKind::Newline:
            return DiagnosticArg::message("found.end_of_line");
        case TokenKind::EndOfInput:
            return DiagnosticArg::message("found.end_of_input");
        default:
            return DiagnosticArg::text("`" + std::string(spelling(token.kind)) + "`");
    }
}

}  // namespace tessarin::syntax

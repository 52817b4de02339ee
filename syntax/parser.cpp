/*
 * Builds the expression trees of a query by recursive descent over the lexer's tokens.
 * `Parser::statements` splits the tokens at semicolons and line breaks and calls `expression`,
 * from which one method per precedence level calls the next tighter one, down to `postfix` and
 * `primary`; brackets lead back up the ladder. The levels share the token position, the nesting
 * depth and the first error, and a false return gives up the whole parse. `parse_query` lexes and
 * checks bracket depth first and uses no arena; `parse_tokens` takes ready tokens and an arena.
 */
#include "syntax/parser.hpp"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "syntax/builtins.hpp"
#include "syntax/lexer.hpp"

namespace tessarin::syntax {
namespace {

// Goes into the `max` argument of the depth error, while the checks compare with `kMaxNesting`; a
// change of that limit has to be matched here.
constexpr std::string_view kMaxText = "1000";

// Words that cannot serve as a symbol or a method name. A raw name is another token kind and is
// not tested, so it can spell one of these.
bool is_keyword(std::string_view w) {
    return w == "or" || w == "if" || w == "in" || w == "and" || w == "not" || w == "otherwise";
}

bool is_number(const Token& t) {
    return t.kind == TokenKind::Integer || t.kind == TokenKind::Decimal || t.kind == TokenKind::BigNumber;
}

// Decides whether a token after an operand begins another factor, as in `2 x` or `2√3`. `[` is
// absent because it indexes the operand before it, signs because they make a sum, and keywords
// because the `if` of `x if y` has to end the product.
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

// There is one spelling per kind, so a message shows `==` as `=` and `·` as `*`. Kinds that fall
// to the empty default are handled by `describe_token` before it calls this.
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

// `in` is told from other names by its text; a raw name `in` has another kind and stays an
// operand. `:` counts as a comparison, but the colon after a record key is consumed before this is
// asked.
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

// A token with a kind and nothing else, for the comparison in `expect` and for naming a wanted
// token in a message.
Token bare(TokenKind k) { return Token{{}, {}, 0, 0, k, false, {}}; }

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
    constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);
    // The first pass pairs each `)` with the latest open `(`; an unpaired one keeps `kNoMatch`. In
    // `sen(x) := 1` the parentheses are tokens 1 and 3, so `match[1]` is 3 and the second pass
    // looks at token 4, the `:=`.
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
    // Positions past the end count as `EndOfInput`, so the look-ahead needs no bounds test.
    auto kind_at = [&](std::size_t k) { return k < tokens.size() ? tokens[k].kind : TokenKind::EndOfInput; };
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        const NameEntry* entry = t.kind == TokenKind::Name ? entry_of(t) : nullptr;
        if (entry == nullptr || entry->foreign_canonical.empty()) continue;
        bool defines = kind_at(k + 1) == TokenKind::ColonEquals;
        // The parenthesis has to touch the name, as in a call. `kNoMatch` is ruled out first,
        // since adding one to it wraps to token 0.
        if (!defines && kind_at(k + 1) == TokenKind::LeftParen && !tokens[k + 1].space_before &&
            match[k + 1] != kNoMatch)
            defines = kind_at(match[k + 1] + 1) == TokenKind::ColonEquals;
        if (defines && std::find(names.begin(), names.end(), t.text.view()) == names.end())
            names.emplace_back(t.text.view());
    }
    return names;
}

// Every level parses into a node it is handed (`out`) and returns false on
// failure, the diagnostic already stored. A level that adds nothing leaves
// `out` as its operand made it, and list items and single children are parsed
// where they will stay, so a node is moved only when it becomes the first
// operand of an operator above it.
class Parser {
public:
    // Keeps views of the text and the tokens and a pointer to the arena, so these have to outlive
    // the parser. The arena may be null.
    Parser(std::string_view source, std::span<const Token> tokens, Arena* arena)
        : source_(source), tokens_(tokens), arena_(arena) {
        // This token is current when the position runs past the span. It sits at the end of the
        // text, so that an error there has a place in it.
        end_token_.start = end_token_.end = narrow_offset(source.size());
    }

    // Returns one expression per statement, an empty list for a text of separators alone, or
    // nothing after a failure. An expression stops at the first token it cannot use, so what
    // follows must be a separator or the end: `a ) b` fails at `)`.
    std::optional<ExprList> statements() {
        ExprList out(arena_);
        for (;;) {
            while (at(TokenKind::Semicolon) || at(TokenKind::Newline)) bump();
            if (at(TokenKind::EndOfInput)) return out;
            if (!parse_item(out, &Parser::expression)) return std::nullopt;
            if (!at(TokenKind::Semicolon) && !at(TokenKind::Newline) && !at(TokenKind::EndOfInput)) {
                fail_found("token.unexpected");
                return std::nullopt;
            }
        }
    }

    // Call this after `statements` has returned nothing: it reads `error_` without a test and
    // moves it out.
    ParseDiagnostic take_error() { return std::move(*error_); }

private:
    using Level = bool (Parser::*)(Expr&);

    // ---- tokens ----
    const Token& cur() const { return pos_ < tokens_.size() ? tokens_[pos_] : end_token_; }
    const Token& next() const { return pos_ + 1 < tokens_.size() ? tokens_[pos_ + 1] : end_token_; }
    bool at(TokenKind k) const { return cur().kind == k; }
    bool at_word(std::string_view w) const { return cur().kind == TokenKind::Name && cur().text == w; }
    // Stays on `EndOfInput`, so a loop that bumps cannot run off the tokens.
    void bump() {
        if (pos_ < tokens_.size() && tokens_[pos_].kind != TokenKind::EndOfInput) ++pos_;
    }
    Offset previous_end() const { return pos_ > 0 ? tokens_[pos_ - 1].end : 0; }
    // The text of the token just consumed.
    const CompactText& take_text() const { return tokens_[pos_ - 1].text; }

    // ---- nodes: in the arena when there is one ----
    ExprBox boxed(Expr&& e) { return box(arena_, std::move(e)); }
    template <class T>
    NodeList<T> list() const {
        return NodeList<T>(arena_);
    }
    /// Replaces what `out` holds by `n` (which may have taken `out`'s old node).
    template <class T>
    static void make(Expr& out, T&& n, std::uint64_t start, std::uint64_t end) {
        // `n` has to own what it needs by now, since the old payload ends here. Callers that keep
        // `out` as a child move it into a box first, and they read its span into locals before
        // that, because the order in which call arguments are evaluated is not fixed.
        out.payload.template emplace<std::remove_cvref_t<T>>(std::forward<T>(n));
        out.start = narrow_offset(start);
        out.end = narrow_offset(end);
    }
    /// Parses a single child with `parse` where it will stay.
    template <class F>
    bool parse_boxed(ExprBox& child, F&& parse) {
        child = empty_box(arena_);
        const bool ok = parse(*child);
        // Done after a failed parse too, for the same reason as in `parse_item`.
        if (arena_ != nullptr) adopt_texts(*arena_, *child);
        return ok;
    }
    bool parse_boxed(ExprBox& child, Level level) {
        return parse_boxed(child, [&](Expr& e) { return (this->*level)(e); });
    }
    /// Parses one more item of `items` with `level` where it will stay. On
    /// failure too the item's texts go to the arena, which never destroys it.
    bool parse_item(ExprList& items, Level level) {
        Expr& item = items.emplace_back();
        const bool ok = (this->*level)(item);
        items.adopt_back();
        return ok;
    }

    // ---- failures ----
    // Kept out of line and building their arguments inside, so that the frames
    // of the recursive level functions stay small.
    [[gnu::cold, gnu::noinline]] bool fail_args(std::uint64_t start, std::uint64_t end, std::string_view code,
                                                DiagnosticArgs args) {
        // The first error stands; one reported later does not replace it.
        if (!error_) error_ = make_diagnostic(source_, start, end, code, std::move(args));
        return false;
    }
    [[gnu::cold, gnu::noinline]] bool fail(std::uint64_t start, std::uint64_t end, std::string_view code) {
        return fail_args(start, end, code, {});
    }
    [[gnu::cold, gnu::noinline]] bool fail_text(std::uint64_t start, std::uint64_t end, std::string_view code,
                                                std::string_view name, std::string_view text) {
        return fail_args(start, end, code, diagnostic_args(std::pair{name, DiagnosticArg::text(std::string(text))}));
    }
    [[gnu::cold, gnu::noinline]] bool fail_too_deep(std::uint64_t start, std::uint64_t end) {
        return fail_args(start, end, "nesting.too_deep", max_args());
    }
    /// `code` at the current token, with the token as the `found` argument.
    [[gnu::cold, gnu::noinline]] bool fail_found(std::string_view code) {
        return fail_args(cur().start, cur().end, code,
                         diagnostic_args(std::pair{std::string_view("found"), describe_token(cur())}));
    }
    [[gnu::cold, gnu::noinline]] bool fail_separator(TokenKind close) {
        return fail_args(cur().start, cur().end, "separator.expected",
                         two_args("close", describe_token(bare(close)), "found", describe_token(cur())));
    }
    [[gnu::cold, gnu::noinline]] bool fail_expected(TokenKind expected) {
        return fail_args(cur().start, cur().end, "token.expected",
                         two_args("expected", describe_token(bare(expected)), "found", describe_token(cur())));
    }

    // Counts a level of recursion and refuses the one beyond `kMaxNesting`, which bounds the use
    // of the stack. A success path has to undo it with `leave_nesting`; a failed one need not, as
    // the parse is over. The count is not bracket depth: in `((x))` a pair of parentheses adds one
    // in `parenthesised` and one in the `expression` inside, so `x` is parsed at depth 5.
    bool enter_nesting() {
        if (++depth_ <= kMaxNesting) return true;
        return fail_too_deep(cur().start, cur().end);
    }
    void leave_nesting() { --depth_; }

    // On failure the position stays, so that the message can name the token found.
    bool expect(TokenKind k) {
        if (token_eq(cur(), bare(k))) {
            bump();
            return true;
        }
        return fail_expected(k);
    }

    /// A literal or name that a closer or separator follows, as most
    /// arguments are: no level below `expression` would add to it.
    bool lone_atom() const {
        const Token& t = cur();
        switch (t.kind) {
            case TokenKind::Name:
                // Keywords go down the ladder, where `not` has a meaning and the others get their
                // error.
                if (is_keyword(t.text)) return false;
                break;
            case TokenKind::Integer:
            case TokenKind::Decimal:
            case TokenKind::BigNumber:
            case TokenKind::String:
            case TokenKind::RawName:
                break;
            default:
                return false;
        }
        // With an operator, `(` or `:=` next, the atom is the start of something larger and needs
        // the whole ladder.
        switch (next().kind) {
            case TokenKind::Comma:
            case TokenKind::RightParen:
            case TokenKind::RightBracket:
            case TokenKind::RightBrace:
            case TokenKind::Semicolon:
            case TokenKind::Newline:
            case TokenKind::EndOfInput:
                return true;
            default:
                return false;
        }
    }

    static Offset lo(const Expr& a, const Expr& b) { return std::min(a.start, b.start); }
    static Offset hi(const Expr& a, const Expr& b) { return std::max(a.end, b.end); }

    // ---- the precedence ladder ----
    // The whole ladder is inlined here: an operand then costs one frame per
    // nesting level instead of a dozen calls.
    [[gnu::flatten]] bool expression(Expr& out) {
        if (!enter_nesting()) return false;
        // A shortcut with the same result as the ladder: in `f(x, 2)` both arguments go straight
        // to `primary`.
        if (lone_atom()) {
            if (!primary(out)) return false;
            leave_nesting();
            return true;
        }
        if (!lambda(out)) return false;
        if (at(TokenKind::ColonEquals)) {
            bump();
            ExprBox rhs;
            // The right side is a full `expression`, so `a := b := c` groups as `a := (b := c)`,
            // and `f := x => x + 1` gives `f` the whole lambda. What stands on the left is not
            // checked here.
            if (!parse_boxed(rhs, &Parser::expression)) return false;
            const auto s = lo(out, *rhs), e = hi(out, *rhs);
            make(out, node::Definition{boxed(std::move(out)), std::move(rhs)}, s, e);
        }
        leave_nesting();
        return true;
    }

    // Reads the part before `=>` as an ordinary operand and turns it into parameters once the
    // arrow is seen, so it need not look ahead: `x`, `(x, y)` and `()` give one, two and no
    // parameters, while `x + 1 => x` is an error. The body may be another lambda, so `x => y => x
    // + y` nests to the right.
    bool lambda(Expr& out) {
        if (!rule(out)) return false;
        if (!at(TokenKind::FatArrow)) return true;
        bump();
        if (!enter_nesting()) return false;
        // Has to be filled while `out` still holds the operand, which `make` replaces below.
        auto params = list<Identifier>();
        if (auto* sym = out.as<node::Symbol>()) {
            params.push_back(sym->name);
        } else if (auto* tuple = out.as<node::Tuple>()) {
            for (const Expr& item : tuple->items) {
                const auto* p = item.as<node::Symbol>();
                if (p == nullptr) return fail(item.start, item.end, "lambda.parameters");
                params.push_back(p->name);
            }
        } else {
            return fail(out.start, out.end, "lambda.parameters");
        }
        ExprBox body;
        if (!parse_boxed(body, &Parser::lambda)) return false;
        const auto s = lo(out, *body), e = hi(out, *body);
        leave_nesting();
        make(out, node::Lambda{std::move(body), std::move(params)}, s, e);
        return true;
    }

    // `->` groups to the right: `a -> b -> c` is `a -> (b -> c)`. A trailing `if` belongs to the
    // right side, since `conditional` binds tighter: `x -> y if c` is `x -> (y if c)`.
    bool rule(Expr& out) {
        if (!conditional(out)) return false;
        if (!at(TokenKind::Arrow)) return true;
        bump();
        if (!enter_nesting()) return false;
        ExprBox rhs;
        if (!parse_boxed(rhs, &Parser::rule)) return false;
        leave_nesting();
        const auto s = lo(out, *rhs), e = hi(out, *rhs);
        make(out, node::Rule{boxed(std::move(out)), std::move(rhs)}, s, e);
        return true;
    }

    // Wraps the operand once for each trailing `if` or `otherwise`, from left to right: `a if b if
    // c` is `(a if b) if c`. The condition is read by `or_`, which stops at the next `if`.
    bool conditional(Expr& out) {
        if (!or_(out)) return false;
        std::size_t built = 0;
        while (at(TokenKind::Name)) {
            if (at_word("otherwise")) {
                const auto end = cur().end;
                bump();
                const auto s = out.start;
                make(out, node::Otherwise{boxed(std::move(out))}, s, end);
            } else if (at_word("if")) {
                bump();
                ExprBox condition;
                if (!parse_boxed(condition, &Parser::or_)) return false;
                const auto s = lo(out, *condition), e = hi(out, *condition);
                make(out, node::If{boxed(std::move(out)), std::move(condition)}, s, e);
            } else {
                break;
            }
            // The wrappers deepen the tree without recursion, so `enter_nesting` does not see
            // them. Without this count a long row of `otherwise` would build a tree deeper than
            // `kMaxNesting`.
            ++built;
            if (depth_ + built > kMaxNesting) return fail_too_deep(out.start, out.end);
        }
        return true;
    }

    // A chain makes one flat node: `a or b or c` is an `Or` of three operands, so its length costs
    // no depth.
    bool flat_keyword(Expr& out, std::string_view word, Level operand, bool is_or) {
        if (!(this->*operand)(out)) return false;
        if (!at_word(word)) return true;
        auto operands = list<Expr>();
        operands.emplace_back(std::move(out));
        while (at_word(word)) {
            bump();
            if (!parse_item(operands, operand)) return false;
        }
        const auto s = operands.front().start, e = operands.back().end;
        if (is_or) {
            make(out, node::Or{std::move(operands)}, s, e);
        } else {
            make(out, node::And{std::move(operands)}, s, e);
        }
        return true;
    }
    // Operands of `or` are `and` chains, so `a or b and c` is `a or (b and c)`.
    bool or_(Expr& out) { return flat_keyword(out, "or", &Parser::and_, true); }
    bool and_(Expr& out) { return flat_keyword(out, "and", &Parser::not_comparison, false); }

    // `not` takes in a whole comparison: `not a = b` is `not (a = b)`. The operands of a
    // comparison are ranges, which cannot begin with `not`, so `a = not b` fails in `primary`.
    bool not_comparison(Expr& out) {
        if (at_word("not")) {
            const auto s = cur().start;
            bump();
            if (!enter_nesting()) return false;
            ExprBox operand;
            if (!parse_boxed(operand, &Parser::not_comparison)) return false;
            leave_nesting();
            const auto e = operand->end;
            make(out, node::Not{std::move(operand)}, s, e);
            return true;
        }
        if (!range(out)) return false;
        if (!comparison_op(cur())) return true;
        // A chain is kept as its first operand and a list of links: `1 < x < 5` has the operand
        // `1` and the links `< x` and `< 5`.
        auto links = list<ComparisonLink>();
        while (auto op = comparison_op(cur())) {
            bump();
            ComparisonLink& link = links.emplace_back();
            link.op = *op;
            const bool ok = range(link.operand);
            // Runs before a failure is returned, so that a link whose operand failed has its texts
            // adopted too. `sum` and `product` keep the same order.
            links.adopt_back();
            if (!ok) return false;
        }
        Offset s = out.start, e = out.end;
        bool chains_badly = false;
        for (const auto& l : links) {
            s = std::min(s, l.operand.start), e = std::max(e, l.operand.end);
            chains_badly |= l.op == ComparisonOp::In || l.op == ComparisonOp::Colon;
        }
        // `in` and `:` may stand alone but not in a chain, so `x in a in b` and `0 < x in a` are
        // errors. The test waits for the last link so that the error's span takes in the whole
        // chain.
        if (links.size() >= 2 && chains_badly) return fail(s, e, "comparison.chain");
        make(out, node::Comparison{boxed(std::move(out)), std::move(links)}, s, e);
        return true;
    }

    // Both ends are sums, so `1..n + 1` ends at `n + 1`. Ranges do not chain: in `1..2..3` the
    // second `..` is left over and `statements` rejects it.
    bool range(Expr& out) {
        if (!sum(out)) return false;
        if (!at(TokenKind::DotDot)) return true;
        bump();
        ExprBox to;
        if (!parse_boxed(to, &Parser::sum)) return false;
        const auto s = lo(out, *to), e = hi(out, *to);
        make(out, node::Range{boxed(std::move(out)), std::move(to)}, s, e);
        return true;
    }

    // Makes one flat list of terms with signs: `a - b + c` is +a, -b, +c. A sign before the first
    // term is taken by `signed_`, so in `-a + b` the first term is a `Negate` whose `negative` is
    // false.
    bool sum(Expr& out) {
        if (!product(out)) return false;
        if (!at(TokenKind::Plus) && !at(TokenKind::Minus)) return true;
        auto terms = list<SumTerm>();
        Offset s = out.start, e = out.end;
        terms.emplace_back(false, std::move(out));
        while (at(TokenKind::Plus) || at(TokenKind::Minus)) {
            const bool negative = at(TokenKind::Minus);
            bump();
            SumTerm& term = terms.emplace_back();
            term.negative = negative;
            const bool ok = product(term.operand);
            terms.adopt_back();
            if (!ok) return false;
            s = std::min(s, term.operand.start), e = std::max(e, term.operand.end);
        }
        make(out, node::Sum{std::move(terms)}, s, e);
        return true;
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

    // Flat like `sum`, with the first factor stored as `Times`. Factors written side by side bind
    // tighter than `/`, so `6 / 2 x` is 6 divided by `2 x`.
    bool product(Expr& out) {
        if (!signed_(out, &Parser::juxtaposition)) return false;
        if (!product_op(cur())) return true;
        auto factors = list<ProductFactor>();
        Offset s = out.start, e = out.end;
        factors.emplace_back(ProductOp::Times, std::move(out));
        while (auto op = product_op(cur())) {
            bump();
            ProductFactor& factor = factors.emplace_back();
            factor.op = *op;
            const bool ok = signed_(factor.operand, &Parser::juxtaposition);
            factors.adopt_back();
            if (!ok) return false;
            s = std::min(s, factor.operand.start), e = std::max(e, factor.operand.end);
        }
        make(out, node::Product{std::move(factors)}, s, e);
        return true;
    }

    // Folds a run of signs by counting the minuses: `--x` has two and leaves `x`, `-+x` has one
    // and gives a `Negate`. `operand_level` sets how far the sign reaches: with `juxtaposition`,
    // `-2 x` negates the product and `-x^2` the power.
    bool signed_(Expr& out, Level operand_level) {
        if (!at(TokenKind::Plus) && !at(TokenKind::Minus)) return (this->*operand_level)(out);
        const auto s = cur().start;
        std::size_t minus = 0;
        while (at(TokenKind::Plus) || at(TokenKind::Minus)) {
            minus += at(TokenKind::Minus);
            bump();
        }
        if (minus % 2 == 1) {
            ExprBox operand;
            if (!parse_boxed(operand, operand_level)) return false;
            const auto e = operand->end;
            make(out, node::Negate{std::move(operand)}, s, e);
            return true;
        }
        if (!(this->*operand_level)(out)) return false;
        // An even count makes no node, but the span moves back to take in the signs.
        out.start = s;
        return true;
    }

    // Joins operands that have no operator between them into one flat node: `2 x y` has three
    // factors. `f (x)` ends up here because of its space. A `Newline` token begins no operand, so
    // a product stops at the end of the line.
    bool juxtaposition(Expr& out) {
        if (!power(out)) return false;
        if (!starts_operand(cur())) return true;
        auto factors = list<Expr>();
        Offset s = out.start, e = out.end;
        factors.emplace_back(std::move(out));
        while (starts_operand(cur())) {
            // Looks at the previous token, not the previous factor: `2 3` and `x^2 3` are refused,
            // `2 (3)` passes.
            if (is_number(cur()) && pos_ > 0 && is_number(tokens_[pos_ - 1]))
                return fail(tokens_[pos_ - 1].start, cur().end, "numbers.adjacent");
            if (!parse_item(factors, &Parser::power)) return false;
            s = std::min(s, factors.back().start), e = std::max(e, factors.back().end);
        }
        make(out, node::Juxtaposition{std::move(factors)}, s, e);
        return true;
    }

    // Groups to the right, as the exponent is read by `power` again: `2^3^2` is `2^(3^2)`. The
    // exponent may carry signs, so `2^-3^2` is `2^(-(3^2))`. It ends before a neighbouring factor:
    // `2^3 x` is `(2^3) x`.
    bool power(Expr& out) {
        if (!postfix(out)) return false;
        if (!at(TokenKind::Caret)) return true;
        bump();
        if (!enter_nesting()) return false;
        ExprBox exponent;
        if (!parse_boxed(exponent, [&](Expr& x) { return signed_(x, &Parser::power); })) return false;
        leave_nesting();
        const auto s = lo(out, *exponent), e = hi(out, *exponent);
        make(out, node::Power{boxed(std::move(out)), std::move(exponent)}, s, e);
        return true;
    }

    // ---- primaries and postfix forms ----
    bool primary(Expr& out) {
        while (at(TokenKind::Newline)) bump();
        // With line breaks skipped above, an operator at the end of a line takes its operand from
        // the next one: `a +` followed by `b` on a new line is one sum.
        const Token& t = cur();
        const auto s = t.start, e = t.end;
        switch (t.kind) {
            case TokenKind::Integer:
                bump();
                make(out, node::Integer{take_text()}, s, e);
                return true;
            case TokenKind::Decimal:
                bump();
                make(out, node::Decimal{take_text()}, s, e);
                return true;
            case TokenKind::String:
                bump();
                make(out, node::String{take_text()}, s, e);
                return true;
            case TokenKind::BigNumber:
                bump();
                make(out, node::BigNumber{tokens_[pos_ - 1].precision, take_text()}, s, e);
                return true;
            case TokenKind::Name:
                if (is_keyword(t.text)) return fail_text(s, e, "keyword.as_name", "keyword", t.text);
                bump();
                make(out, node::Symbol{Identifier{take_text(), s, e, false, tokens_[pos_ - 1].ref}}, s, e);
                return true;
            case TokenKind::RawName:
                bump();
                // Marked as raw and given no `ref`; for a raw name `postfix` skips the look-up of
                // built-in and foreign names.
                make(out, node::Symbol{Identifier{take_text(), s, e, true, {}}}, s, e);
                return true;
            case TokenKind::LeftParen:
                bump();
                return parenthesised(out, s);
            case TokenKind::LeftBracket: {
                bump();
                if (!enter_nesting()) return false;
                auto items = list<Expr>();
                // No built-in is passed, so nothing in a list is read as a keyword argument: `[x =
                // 1]` holds a comparison.
                if (!arguments(items, TokenKind::RightBracket, nullptr)) return false;
                leave_nesting();
                make(out, node::List{std::move(items)}, s, previous_end());
                return true;
            }
            case TokenKind::LeftBrace:
                bump();
                return braces(out, s);
            case TokenKind::Radical: {
                bump();
                if (!enter_nesting()) return false;
                ExprBox operand;
                // The operand is a postfix form, so `√x!` takes in `x!`, but a power stays
                // outside: `√x^2` is `(√x)^2`.
                if (!parse_boxed(operand, &Parser::postfix)) return false;
                leave_nesting();
                const auto end = operand->end;
                make(out, node::Radical{std::move(operand)}, s, end);
                return true;
            }
            default:
                return fail_found("expression.expected");
        }
    }

    // Decides between a call and a product when `(` follows directly. A symbol, a primed symbol
    // without arguments and a lambda in parentheses can be called, as in `(x => x + 1)(3)`;
    // `2(x)`, `(a)(b)` and `f(x)(y)` are left to `juxtaposition`.
    static bool callable(const Expr& e) {
        if (e.as<node::Symbol>()) return true;
        if (const auto* p = e.as<node::PrimedCall>()) return !p->args.has_value();
        if (const auto* t = e.as<node::Tuple>()) return t->items.size() == 1 && t->items[0].as<node::Lambda>();
        return false;
    }

    /// The canonical name that a call of `name` reaches, when that is another.
    std::optional<std::string_view> foreign_callee(const Identifier& name) {
        const NameEntry* entry = entry_of(name);
        if (entry == nullptr || entry->foreign_canonical.empty()) return std::nullopt;
        if (!defined_) defined_ = defined_names(tokens_);  // only texts that call a foreign spelling pay for it
        // A definition in the text, even one after the call, makes the name the query's own, and
        // the call then keeps it as written.
        if (std::find(defined_->begin(), defined_->end(), name.text.view()) != defined_->end()) return std::nullopt;
        return entry->foreign_canonical;
    }

    // Applies calls, indices, methods, primes and factorials from left to right, wrapping `out` as
    // it goes: `a[1].f()!` is a factorial of a method call on an index. A `(` has to touch what it
    // calls; a `[` does not, so `a [1]` is still an index.
    bool postfix(Expr& out) {
        if (!primary(out)) return false;
        std::size_t steps = 0;
        for (;;) {
            const Token& t = cur();
            if (t.kind == TokenKind::LeftParen && !t.space_before && callable(out)) {
                bump();
                const auto s = out.start;
                auto args = list<Expr>();
                if (auto* sym = out.as<node::Symbol>()) {
                    // Moved out first, as `make` replaces the node that holds it. The name is made
                    // canonical before the arguments are read, because `called` decides which
                    // `name = value` pairs are keyword arguments.
                    Identifier callee = std::move(sym->name);
                    const NameEntry* called = nullptr;
                    if (!callee.raw) {
                        if (const auto canonical = foreign_callee(callee)) {
                            callee.text = *canonical;
                            callee.ref = NameRef::resolve(*canonical);
                        }
                        called = entry_of(callee);
                    }
                    if (!arguments(args, TokenKind::RightParen, called)) return false;
                    make(out, node::Call{std::move(callee), std::move(args)}, s, previous_end());
                } else if (auto* primed = out.as<node::PrimedCall>()) {
                    if (!arguments(args, TokenKind::RightParen, nullptr)) return false;
                    // Completes the node that the primes made. Once `args` is set `callable` says
                    // no, so a second `(` cannot overwrite them.
                    primed->args = std::move(args);
                    out.end = previous_end();
                } else {
                    if (!arguments(args, TokenKind::RightParen, nullptr)) return false;
                    make(out, node::Apply{boxed(std::move(out)), std::move(args)}, s, previous_end());
                }
            } else if (t.kind == TokenKind::LeftBracket) {
                bump();
                auto indices = list<Expr>();
                if (!arguments(indices, TokenKind::RightBracket, nullptr)) return false;
                const auto s = out.start;
                make(out, node::Index{boxed(std::move(out)), std::move(indices)}, s, previous_end());
            } else if (t.kind == TokenKind::Dot) {
                bump();
                const Token& name = cur();
                const bool ok_name =
                    (name.kind == TokenKind::Name && !is_keyword(name.text)) || name.kind == TokenKind::RawName;
                if (!ok_name) return fail_found("method.name");
                Identifier method{name.text, name.start, name.end, name.kind == TokenKind::RawName, name.ref};
                bump();
                // A dot leads to a method call and nothing else, so `a.f` and `a.f (x)` are
                // errors.
                if (!at(TokenKind::LeftParen) || cur().space_before)
                    return fail_text(method.start, std::max(cur().end, method.end), "method.parentheses", "name",
                                     method.text);
                bump();
                // Unlike the name in a plain call, a method name does not go through
                // `foreign_callee`; the entry serves to recognise keyword arguments.
                const NameEntry* called = method.raw ? nullptr : entry_of(method);
                auto args = list<Expr>();
                if (!arguments(args, TokenKind::RightParen, called)) return false;
                const auto s = out.start;
                make(out, node::MethodCall{boxed(std::move(out)), std::move(method), std::move(args)}, s,
                     previous_end());
            } else if (t.kind == TokenKind::Prime) {
                std::uint32_t primes = 0;
                // A run of primes is one step, so `f''` counts 2. On a symbol it gives a
                // `PrimedCall` without arguments, which a following `(` can fill in; on another
                // operand, as in `f(x)'`, it gives a `Prime`.
                while (at(TokenKind::Prime)) {
                    bump();
                    ++primes;
                }
                const auto s = out.start, e = previous_end();
                if (auto* sym = out.as<node::Symbol>()) {
                    Identifier callee = std::move(sym->name);
                    make(out, node::PrimedCall{primes, std::nullopt, std::move(callee)}, s, e);
                } else {
                    make(out, node::Prime{primes, boxed(std::move(out))}, s, e);
                }
            } else if (t.kind == TokenKind::Bang) {
                bump();
                bool twice = false;
                // `n!!` is one node with `twice` set, while `n! !` is a factorial of a factorial.
                if (at(TokenKind::Bang) && !cur().space_before) {
                    bump();
                    twice = true;
                }
                const auto s = out.start, e = previous_end();
                make(out, node::Factorial{twice, boxed(std::move(out))}, s, e);
            } else {
                return true;
            }
            ++steps;
            // As in `conditional`, these steps nest the tree without recursion and so are held to
            // the limit here.
            if (depth_ + steps > kMaxNesting) return fail_too_deep(out.start, out.end);
        }
    }

    // `open` is the offset of the `(` already consumed. `()` is an empty tuple, `(a)` a tuple of
    // one and `(a; b)` a sequence. Parentheses thus stay visible in the tree, which `lambda` and
    // `callable` rely on.
    bool parenthesised(Expr& out, std::uint64_t open) {
        if (!enter_nesting()) return false;
        if (at(TokenKind::RightParen)) {
            bump();
            leave_nesting();
            make(out, node::Tuple{}, open, previous_end());
            return true;
        }
        auto items = list<Expr>();
        if (!parse_item(items, &Parser::expression)) return false;
        bool sequence = false;
        if (at(TokenKind::Comma) || at(TokenKind::Semicolon)) {
            const TokenKind sep = cur().kind;
            sequence = sep == TokenKind::Semicolon;
            // The first separator settles the kind, so `(a, b; c)` fails at the `;`. One may
            // trail: `(a,)` is a tuple of one, `(a;)` a sequence of one.
            while (at(sep)) {
                bump();
                if (at(TokenKind::RightParen)) break;
                if (!parse_item(items, &Parser::expression)) return false;
            }
        }
        if (!expect(TokenKind::RightParen)) return false;
        leave_nesting();
        if (sequence) {
            make(out, node::Sequence{std::move(items)}, open, previous_end());
        } else {
            make(out, node::Tuple{std::move(items)}, open, previous_end());
        }
        return true;
    }

    // Reads a record whose `{` is already consumed. The closer is tested at the top of the loop,
    // so a trailing comma passes. Repeated keys are kept, in the order written.
    bool braces(Expr& out, std::uint64_t open) {
        if (!enter_nesting()) return false;
        auto entries = list<RecordEntry>();
        for (;;) {
            if (at(TokenKind::RightBrace)) {
                bump();
                leave_nesting();
                // `{}` gives the same kind of node as `[]`, an empty list rather than an empty
                // record.
                if (entries.empty()) {
                    make(out, node::List{}, open, previous_end());
                } else {
                    make(out, node::Record{std::move(entries)}, open, previous_end());
                }
                return true;
            }
            // The kind alone is tested, so a keyword can be a key: `{if: 1}` is a record.
            const Token& key = cur();
            if (key.kind != TokenKind::String && key.kind != TokenKind::Name && key.kind != TokenKind::RawName)
                return fail_found("record.key");
            RecordEntry entry{key.text, key.start, key.end, Expr{}};
            bump();
            // The value is read by `lambda`, one level below `expression`, so a bare `:=` in it is
            // refused: `{a: b := 1}` fails, `{a: (b := 1)}` passes.
            if (!expect(TokenKind::Colon) || !lambda(entry.value)) return false;
            entries.push_back(std::move(entry));
            if (at(TokenKind::RightBrace)) continue;
            if (at(TokenKind::Comma)) {
                bump();
                continue;
            }
            return fail_separator(TokenKind::RightBrace);
        }
    }

    /// `called`: the entry of the built-in whose arguments these are, if any.
    bool is_keyword_argument(const NameEntry* called) const {
        // `x = 1` among the arguments is a comparison unless the called built-in has a slot that
        // takes `x`, or `x` is an option keyword. A call without a known built-in has no keyword
        // arguments.
        if (called == nullptr || called->builtin == nullptr || cur().kind != TokenKind::Name ||
            is_keyword(cur().text) || next().kind != TokenKind::Equals)
            return false;
        const BuiltinFunction* fn = called->builtin;
        const std::string_view name = cur().text;
        if (std::any_of(fn->slots.begin(), fn->slots.end(), [&](const SlotKind& s) { return s.takes_keyword(name); }))
            return true;
        const NameEntry* entry = entry_of(cur());
        return entry != nullptr && entry->option_keyword;
    }

    /// The items up to `close` into `items`, and `close`.
    bool arguments(ExprList& items, TokenKind close, const NameEntry* called) {
        // The caller has consumed the opener. The closer is tested at the top of the loop, which
        // lets `f()` and the trailing comma of `f(a,)` pass.
        for (;;) {
            if (at(close)) {
                bump();
                return true;
            }
            if (is_keyword_argument(called)) {
                const Token& name = cur();
                Identifier id{name.text, name.start, name.end, false, name.ref};
                // Two tokens go: the name, and the `=` that `is_keyword_argument` saw after it.
                bump();
                bump();
                ExprBox value;
                if (!parse_boxed(value, &Parser::expression)) return false;
                const auto s = id.start, e = value->end;
                items.emplace_back(node::KeywordArgument{std::move(value), std::move(id)}, s, e);
            } else if (!parse_item(items, &Parser::expression)) {
                return false;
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
    std::optional<std::vector<std::string>> defined_;  ///< the text's own foreign spellings, found on first need
    // Null when the nodes are built without an arena, as `parse_query` does.
    Arena* arena_ = nullptr;
    Token end_token_;
    // Index of the current token. It moves in `bump` alone and never back: the parser does not
    // backtrack.
    std::size_t pos_ = 0;
    // Levels entered and not yet left. `conditional` and `postfix` add their loop counts to it
    // when they test the limit.
    std::size_t depth_ = 0;
    std::optional<ParseDiagnostic> error_;
};

}  // namespace

// Works in a loop, so that very deep brackets are refused before the parser recurses into them.
// Kinds are not matched, and a stray closer does not take the count below 0. The error marks the
// first bracket beyond the limit.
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

// A text that does not lex gives no diagnostic either, so an empty result does not mean that the
// text is well formed.
std::optional<ParseDiagnostic> tokenize_checked(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) return std::nullopt;
    return check_bracket_depth(text, *tokens);
}

std::expected<std::vector<Expr>, ParseDiagnostic> parse_query(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    // Comes before the parse, so a text that is both too deep and malformed reports its depth.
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
    // Brackets are not counted here; `enter_nesting` still limits the recursion. The nodes go to
    // `arena`, which has to outlive the result.
    Parser parser(text, tokens, &arena);
    auto statements = parser.statements();
    if (!statements) return std::unexpected(parser.take_error());
    return std::move(*statements);
}

// Supplies the `found`, `expected` and `close` arguments of messages. Strings, line breaks and the
// end of the text are named by a message key instead of being quoted. A `BigNumber` gets its
// precision put back, as in `1.5@40`, because its text lacks it.
DiagnosticArg describe_token(const Token& token) {
    switch (token.kind) {
        case TokenKind::Integer:
        case TokenKind::Decimal:
        case TokenKind::Name:
        case TokenKind::RawName:
            return DiagnosticArg::text("`" + std::string(token.text) + "`");
        case TokenKind::BigNumber:
            return DiagnosticArg::text("`" + std::string(token.text) +
                                       (token.precision ? "@" + std::to_string(*token.precision) : std::string{}) +
                                       "`");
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

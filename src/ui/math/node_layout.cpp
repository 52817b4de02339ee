/*
 * Turns one syntax-tree node into a box by first laying out its children and then joining their
 * boxes with the operations of box.hpp. The recursion runs through layout_node, which tests the
 * give-up flag before and after layout_kind picks the form for the node's kind, so a stacked
 * picture that has grown too tall collapses into empty boxes. A parent asks for brackets by
 * passing a level, and wrap_below compares it with the child's precedence. The mode, the height
 * limit and the flag travel in the shared context. The top argument is not handed on to children,
 * so only the signs of an outermost sum, product or comparison can become line breaks.
 */
#include "src/ui/math/layout.hpp"

#include <string>
#include <utility>
#include <vector>

#include "platform/utf8_text.hpp"
#include "src/ui/math/notation.hpp"
#include "src/ui/math/scripts.hpp"
#include "src/ui/math/tables.hpp"

namespace tessarin::ui::math {

namespace {

using assist::TokenClass;
using syntax::Expr;
using syntax::ExprKind;
namespace node = syntax::node;

/// The box of one node of any kind, as `layout_node` gives it.
MathBox layout_kind(const MathContext& ctx, const Expr& e, bool top);

MathBox op(std::string_view s) { return text(s, TokenClass::Operator); }

/// What a node is once the stacked layout has given up.
MathBox given_up() { return text("", std::nullopt); }

/// An operator sign that a folded line may start with.
MathBox break_op(std::string_view s, bool breakable) {
    MathBox b = op(s);
    // A text box holds one row with one span, so both front() calls are valid and the mark lands
    // on the sign itself. A folded row therefore begins with the sign and not with the operand
    // after it.
    b.lines.front().front().break_before = breakable;
    return b;
}

// Looks at the node as it stands: a number in parentheses is a Tuple and counts only after the
// caller has unwrapped it. layout_juxtaposition uses both readings.
bool is_number(const Expr& e) {
    const auto k = e.kind();
    return k == ExprKind::Integer || k == ExprKind::Decimal || k == ExprKind::BigNumber;
}

// BigNumber is left out, so a product that starts with one never takes the coefficient form and
// shows "·" before each factor it is multiplied by.
bool is_integer_or_decimal(const Expr& e) { return e.kind() == ExprKind::Integer || e.kind() == ExprKind::Decimal; }

/// `e` wrapped below `level`, and bracketed as well when it is a Negate.
MathBox factor_box(const MathContext& ctx, const Expr& e, int level) {
    // Meant for operands that follow a sign or another factor, where a bare minus would read as a
    // second operator: a·(−b), a + (−b). First operands go through wrap_below instead and keep a
    // bare minus. The level must not exceed the precedence of Negate, or both tests would add
    // brackets. The explicit move in the last arm is needed because a conditional expression would
    // otherwise copy the box.
    MathBox b = wrap_below(ctx, e, level);
    return e.kind() == ExprKind::Negate ? parens(std::move(b)) : std::move(b);
}

/// Whether `e` without its parentheses is a plain Symbol of one character.
bool is_one_letter(const Expr& e) {
    const auto* s = e.as<node::Symbol>();
    if (!s || s->name.raw) return false;
    // Counts characters, not bytes: π takes two bytes in UTF-8 but is one letter.
    return platform::count_chars(s->name.text) == 1;
}

/// A factor of the coefficient form 2xy²: a one-letter name or its power.
bool is_letter_factor(const Expr& e) {
    const Expr& u = unwrap(e);
    if (is_one_letter(u)) return true;
    const auto* p = u.as<node::Power>();
    // Only the base is tested, so a one-letter name raised to any exponent still counts as a
    // letter factor.
    return p && is_one_letter(unwrap(child(p->base)));
}

/// A factor that joins a leading number without a sign: 2x, 2(a, b), 2x².
bool touches_number(const Expr& e) {
    const Expr& u = unwrap(e);
    // Names of any length qualify here, unlike in is_letter_factor. Since a lone pair of
    // parentheses is removed first, a Tuple seen here is a real one such as (a, b), while 2·(x +
    // 1) is judged by its sum and keeps the sign.
    if (u.kind() == ExprKind::Symbol || u.kind() == ExprKind::Tuple) return true;
    const auto* p = u.as<node::Power>();
    return p && child(p->base).kind() == ExprKind::Symbol;
}

/// A quotient part that stays inline beside another simple one: a number, a
/// name, or a power of one with a number or name as exponent.
bool is_simple(const Expr& e) {
    // Minus signs and parentheses are peeled off in turn until neither is left, so −(−x) is judged
    // as x. The exponent of a power gets no such peeling of signs: one that is a Negate makes the
    // quotient part not simple, and the quotient is stacked.
    const Expr* at = &unwrap(e);
    while (const auto* n = at->as<node::Negate>()) at = &unwrap(child(n->operand));
    const auto k = at->kind();
    if (is_number(*at) || k == ExprKind::Symbol) return true;
    const auto* p = at->as<node::Power>();
    if (!p) return false;
    const Expr& base = unwrap(child(p->base));
    const Expr& exponent = unwrap(child(p->exponent));
    return (is_integer_or_decimal(base) || base.kind() == ExprKind::Symbol) &&
           (exponent.kind() == ExprKind::Integer || exponent.kind() == ExprKind::Symbol);
}

// Zero items give "()" and several give a bracketed list; a single item is only a parenthesized
// expression.
MathBox layout_tuple(const MathContext& ctx, const node::Tuple& t) {
    if (t.items.size() != 1) return parens(layout_items(ctx, nodes(t.items)));
    const Expr& inner = unwrap(t.items.front());
    MathBox b = layout_node(ctx, inner);
    // Brackets are dropped around an expression of precedence 5, which no parent here would
    // bracket, and kept once around anything else: ((3)) becomes 3 and ((a + b)) becomes (a + b).
    return precedence(inner) == 5 ? std::move(b) : parens(std::move(b));
}

MathBox layout_list_node(const MathContext& ctx, const node::List& list) {
    const auto& items = list.items;
    // A matrix needs several rows of text, so one-line mode goes straight to the bracketed list.
    // In stacked mode each item must be a non-empty list as long as the first: [[1, 2], [3, 4]] is
    // offered as a matrix, [[1, 2], [3]] is not.
    if (ctx.stacked && !items.empty()) {
        bool rows = true;
        const auto* first = items.front().as<node::List>();
        for (const auto& item : items) {
            const auto* row = item.as<node::List>();
            if (!row || row->items.empty() || !first || row->items.size() != first->items.size()) {
                rows = false;
                break;
            }
        }
        if (rows) {
            // layout_matrix may decline by returning no box; the list then falls through to the
            // plain bracketed form.
            if (auto matrix = layout_matrix(ctx, nodes(items))) return std::move(*matrix);
        }
    }
    return enclose(layout_items(ctx, nodes(items)), BRACKETS);
}

MathBox layout_record(const MathContext& ctx, const node::Record& r) {
    std::vector<MathBox> parts;
    parts.push_back(text("{", TokenClass::Punctuation));
    bool first = true;
    for (const auto& entry : r.entries) {
        if (!first) parts.push_back(text(", ", TokenClass::Punctuation));
        first = false;
        parts.push_back(text(entry.key, TokenClass::Parameter));
        parts.push_back(text(": ", TokenClass::Punctuation));
        parts.push_back(layout_node(ctx, entry.value));
    }
    parts.push_back(text("}", TokenClass::Punctuation));
    return hcat(std::move(parts));
}

MathBox layout_call(const MathContext& ctx, const node::Call& call) {
    // A raw callee skips the notations even if its text equals the name of one. For other names an
    // empty result means that no notation applies, and the ordinary name(arguments) form follows.
    if (!call.callee.raw) {
        if (auto notation = layout_notation_call(ctx, call.callee.text, nodes(call.args))) return std::move(*notation);
    }
    std::vector<MathBox> parts;
    parts.push_back(text(call.callee.text, call.callee.raw ? SpanClass{} : TokenClass::Function));
    parts.push_back(parens(layout_items(ctx, nodes(call.args))));
    return hcat(std::move(parts));
}

MathBox primes(std::uint32_t count) { return text(std::string(count, '\''), TokenClass::Punctuation); }

// The first factor may keep a bare minus; later ones go through factor_box, since a minus after
// another factor would read as a subtraction.
MathBox layout_juxtaposition(const MathContext& ctx, const node::Juxtaposition& j) {
    std::vector<MathBox> parts;
    const Expr* left = nullptr;
    for (const auto& factor : j.factors) {
        if (left) {
            // Parentheses around a lone number vanish, so two numbers are kept
            // apart however they were written: 2 (3) is not 23.
            const bool numbers = is_number(unwrap(*left)) && is_number(unwrap(factor));
            // A bare number touches a following factor that is not a number, and two tuples touch;
            // all other neighbours get a space. So 2 x becomes 2x, x y stays x y, (a + b)(c + d)
            // has no gap, and 2 (3) becomes 2 3.
            const bool touching = !numbers && ((is_number(*left) && !is_number(factor)) ||
                                               (left->kind() == ExprKind::Tuple && factor.kind() == ExprKind::Tuple));
            if (!touching) parts.push_back(text(" ", std::nullopt));
            parts.push_back(factor_box(ctx, factor, 2));
        } else {
            parts.push_back(wrap_below(ctx, factor, 2));
        }
        left = &factor;
    }
    return hcat(std::move(parts));
}

// Chooses among three forms: a coefficient run without signs, a row with signs, and fractions over
// a bar. Factors are handled from left to right, so a stacked division applies to everything
// before it.
MathBox layout_product(const MathContext& ctx, const node::Product& p, bool top) {
    const auto& factors = p.factors;
    if (factors.empty()) return text("", std::nullopt);
    const Expr& first = factors.front().operand;
    if (factors.size() == 1) return wrap_below(ctx, first, 2);

    std::vector<MathBox> parts;
    // The coefficient form needs a leading number and, after it, nothing but multiplied letters or
    // their powers: 2·x·y² becomes 2xy². One division, remainder or longer name rules it out. This
    // form has no signs and hence no line breaks, even at the top.
    if (is_integer_or_decimal(first)) {
        bool coefficient = true;
        for (std::size_t k = 1; k < factors.size() && coefficient; ++k) {
            coefficient = factors[k].op == syntax::ProductOp::Times && is_letter_factor(factors[k].operand);
        }
        if (coefficient) {
            parts.push_back(layout_operand(ctx, first));
            for (std::size_t k = 1; k < factors.size(); ++k) parts.push_back(factor_box(ctx, factors[k].operand, 2));
            return hcat(std::move(parts));
        }
    }

    // A quotient of the first two factors that is stacked takes the first
    // factor without its parentheses as numerator; lay it out only that way.
    const Expr& second = factors[1].operand;
    // This must be settled before the first factor is laid out, because the bar groups its
    // numerator and makes brackets needless. Stacked, (a + b)/c puts a + b over c, while a/b has
    // two simple parts and stays inline.
    const bool stack_first =
        factors[1].op == syntax::ProductOp::Divide && ctx.stacked && !(is_simple(first) && is_simple(second));
    // The pieces built so far are joined once at the end, or when a stacked
    // quotient takes them whole as its numerator: joining them at every
    // factor would measure the growing row again each time.
    std::vector<MathBox> built;
    built.push_back(stack_first ? layout_node(ctx, unwrap(first)) : wrap_below(ctx, first, 2));
    for (std::size_t k = 1; k < factors.size(); ++k) {
        const auto& f = factors[k];
        switch (f.op) {
            case syntax::ProductOp::Times: {
                // Reached when the coefficient form was ruled out. Only the second factor can join
                // the number: 2·rate·x becomes 2rate·x, as rate is too long for a coefficient run
                // but may still touch the 2.
                const bool joined = k == 1 && is_integer_or_decimal(first) && touches_number(f.operand);
                if (!joined) built.push_back(break_op("·", top));
                built.push_back(factor_box(ctx, f.operand, 2));
                break;
            }
            case syntax::ProductOp::Remainder:
                // Built with text and not break_op, so a folded line never starts at "mod",
                // whatever top says.
                built.push_back(text(" mod ", TokenClass::Keyword));
                built.push_back(factor_box(ctx, f.operand, 2));
                break;
            case syntax::ProductOp::Divide: {
                // In stacked mode only the first division can stay inline, and only between two
                // simple parts. With a/b/c the first step builds a/b in the row, and the second
                // has k = 2 and puts that whole row over c.
                const bool inline_form = !ctx.stacked || (k == 1 && !stack_first);
                if (inline_form) {
                    built.push_back(op("/"));
                    // A divisor is wrapped at 4 where a factor is wrapped at 2, because after "/"
                    // an operator inside it would regroup: a/(b·c) is not a/b·c. The stacked
                    // branch unwraps the divisor instead, since the bar already groups it.
                    built.push_back(wrap_below(ctx, f.operand, 4));
                } else {
                    MathBox numerator = hcat(std::move(built));
                    MathBox denominator = layout_node(ctx, unwrap(f.operand));
                    // The pieces have been moved into the numerator. Clearing makes the vector
                    // definitely empty before the fraction becomes its single piece, and later
                    // factors are then set beside it at the height of the bar.
                    built.clear();
                    built.push_back(fraction(std::move(numerator), std::move(denominator)));
                    // Each quotient of a chain stacks the whole picture so far
                    // again: stop once it is too tall to keep.
                    if (ctx.gives_up(built.back())) return given_up();
                }
                break;
            }
        }
    }
    return hcat(std::move(built));
}

MathBox layout_sum(const MathContext& ctx, const node::Sum& s, bool top) {
    std::vector<MathBox> parts;
    bool first = true;
    for (const auto& term : s.terms) {
        if (first) {
            // A leading minus has no spaces and no break mark, so a folded line cannot start
            // there; the later signs carry their own spaces. The terms −a, b, −c give −a + b − c.
            if (term.negative) parts.push_back(op("−"));
            parts.push_back(wrap_below(ctx, term.operand, 1));
        } else {
            parts.push_back(break_op(term.negative ? " − " : " + ", top));
            parts.push_back(factor_box(ctx, term.operand, 1));
        }
        first = false;
    }
    return hcat(std::move(parts));
}

// The spaces are part of each sign, so callers add none. Without a default label, compilers that
// check switches over enumerations can report an operator that has no sign yet.
std::string_view comparison_sign(syntax::ComparisonOp o) {
    switch (o) {
        case syntax::ComparisonOp::Equal:
            return " = ";
        case syntax::ComparisonOp::NotEqual:
            return " ≠ ";
        case syntax::ComparisonOp::Less:
            return " < ";
        case syntax::ComparisonOp::LessEqual:
            return " ≤ ";
        case syntax::ComparisonOp::Greater:
            return " > ";
        case syntax::ComparisonOp::GreaterEqual:
            return " ≥ ";
        case syntax::ComparisonOp::In:
            return " ∈ ";
        case syntax::ComparisonOp::Colon:
            return " : ";
    }
    return " ? ";
}

// A chain is one node: a < b ≤ c has a as its first operand and two links, so all its signs stand
// in one row and each can be a break.
MathBox layout_comparison(const MathContext& ctx, const node::Comparison& c, bool top) {
    std::vector<MathBox> parts;
    parts.push_back(wrap_below(ctx, child(c.first), 1));
    for (const auto& link : c.links) {
        parts.push_back(break_op(comparison_sign(link.op), top));
        parts.push_back(wrap_below(ctx, link.operand, 1));
    }
    return hcat(std::move(parts));
}

/// `left`, the sign, `right`; neither side wrapped.
MathBox infix(const MathContext& ctx, const Expr& left, MathBox sign, const Expr& right) {
    std::vector<MathBox> parts;
    parts.push_back(layout_node(ctx, left));
    parts.push_back(std::move(sign));
    parts.push_back(layout_node(ctx, right));
    return hcat(std::move(parts));
}

MathBox layout_lambda(const MathContext& ctx, const node::Lambda& l) {
    std::vector<MathBox> params;
    for (const auto& p : l.params) params.push_back(layout_name(p));
    std::vector<MathBox> parts;
    // A single parameter stands bare, as in x ↦ …; none or several are put in brackets: () ↦ … and
    // (x, y) ↦ ….
    if (params.size() == 1) {
        parts.push_back(std::move(params.front()));
    } else {
        parts.push_back(parens(join_boxes(std::move(params), ", ")));
    }
    parts.push_back(op(" ↦ "));
    parts.push_back(layout_node(ctx, child(l.body)));
    return hcat(std::move(parts));
}

/// A callee or receiver, then its arguments in round brackets.
MathBox applied(MathBox callee, const MathContext& ctx, Nodes args) {
    std::vector<MathBox> parts;
    parts.push_back(std::move(callee));
    parts.push_back(parens(layout_items(ctx, args)));
    return hcat(std::move(parts));
}

MathBox pair(MathBox a, MathBox b) {
    // The boxes are moved in one by one because the elements of a braced initializer list are
    // const and would be copied, with all their rows.
    std::vector<MathBox> parts;
    parts.push_back(std::move(a));
    parts.push_back(std::move(b));
    return hcat(std::move(parts));
}

}  // namespace

MathBox wrap_below(const MathContext& ctx, const Expr& e, int level) {
    // The child is laid out without top, so a sum inside a product gets no break marks. Brackets
    // depend on the node's precedence and not on what the box looks like.
    MathBox b = layout_node(ctx, e);
    return precedence(e) < level ? parens(std::move(b)) : std::move(b);
}

MathBox layout_items(const MathContext& ctx, Nodes items) {
    std::vector<MathBox> boxes;
    boxes.reserve(items.size());
    for (const auto& item : items) boxes.push_back(layout_node(ctx, item));
    // Without items this is one empty row, which still gives the brackets something to stand
    // around: f() and [].
    return join_boxes(std::move(boxes), ", ");
}

MathBox layout_list(const MathContext& ctx, Nodes items) { return parens(layout_items(ctx, items)); }

MathBox layout_operand(const MathContext& ctx, const Expr& e) { return wrap_below(ctx, e, 2); }

MathBox layout_chain(const MathContext& ctx, Nodes operands, std::string_view keyword) {
    std::vector<MathBox> parts;
    for (const auto& operand : operands) {
        if (!parts.empty()) parts.push_back(text(keyword, TokenClass::Keyword));
        parts.push_back(layout_node(ctx, operand));
    }
    return hcat(std::move(parts));
}

MathBox layout_node(const MathContext& ctx, const Expr& e, bool top) {
    // Once any box has been too tall, this stops the descent into the remaining nodes. The flag
    // sits in the shared context and nothing here resets it, so another attempt needs a context
    // whose flag is clear.
    if (ctx.too_tall) return given_up();
    MathBox box = layout_kind(ctx, e, top);
    // The finished box is measured here. With max_rows at 8, a box of 8 rows is kept and one of 9
    // sets the flag and is replaced by an empty box. In one-line mode the limit is not applied.
    return ctx.gives_up(box) ? given_up() : std::move(box);
}

namespace {

// Each case dereferences as<>() without a null test, because the switch has already fixed the
// node's kind. A new case must pair its kind with the matching node type.
MathBox layout_kind(const MathContext& ctx, const Expr& e, bool top) {
    switch (e.kind()) {
        case ExprKind::Integer:
            return text(e.as<node::Integer>()->text, TokenClass::Number);
        case ExprKind::Decimal:
            return text(e.as<node::Decimal>()->text, TokenClass::Number);
        case ExprKind::BigNumber:
            return text(e.as<node::BigNumber>()->digits, TokenClass::Number);
        case ExprKind::String:
            return text("\"" + e.as<node::String>()->text + "\"", TokenClass::String);
        case ExprKind::Symbol:
            return layout_name(e.as<node::Symbol>()->name);
        case ExprKind::Tuple:
            return layout_tuple(ctx, *e.as<node::Tuple>());
        case ExprKind::Sequence: {
            std::vector<MathBox> boxes;
            for (const auto& item : e.as<node::Sequence>()->items) boxes.push_back(layout_node(ctx, item));
            return parens(join_boxes(std::move(boxes), "; "));
        }
        case ExprKind::List:
            return layout_list_node(ctx, *e.as<node::List>());
        case ExprKind::Record:
            return layout_record(ctx, *e.as<node::Record>());
        case ExprKind::Call:
            return layout_call(ctx, *e.as<node::Call>());
        case ExprKind::PrimedCall: {
            const auto& c = *e.as<node::PrimedCall>();
            MathBox head = pair(text(c.callee.text, TokenClass::Function), primes(c.primes));
            // Missing arguments differ from an empty list: the former gives f′ alone, the latter
            // adds "()".
            return c.args ? pair(std::move(head), layout_list(ctx, nodes(*c.args))) : std::move(head);
        }
        case ExprKind::Apply: {
            const auto& a = *e.as<node::Apply>();
            // Level 5 is the strictest used here. Whatever follows an operand directly, be it
            // arguments, an index, "!" or primes, must apply to all of it: (a + b)(x) must not
            // turn into a + b(x).
            return applied(wrap_below(ctx, child(a.function), 5), ctx, nodes(a.args));
        }
        case ExprKind::MethodCall: {
            const auto& m = *e.as<node::MethodCall>();
            std::vector<MathBox> head;
            head.push_back(wrap_below(ctx, child(m.receiver), 5));
            head.push_back(text(".", TokenClass::Punctuation));
            head.push_back(text(m.method.text, TokenClass::Function));
            return applied(hcat(std::move(head)), ctx, nodes(m.args));
        }
        case ExprKind::Index: {
            const auto& i = *e.as<node::Index>();
            return pair(wrap_below(ctx, child(i.target), 5), enclose(layout_items(ctx, nodes(i.indices)), BRACKETS));
        }
        case ExprKind::Factorial: {
            const auto& f = *e.as<node::Factorial>();
            return pair(wrap_below(ctx, child(f.operand), 5), op(f.is_double ? "!!" : "!"));
        }
        case ExprKind::Prime: {
            const auto& p = *e.as<node::Prime>();
            return pair(wrap_below(ctx, child(p.operand), 5), primes(p.primes));
        }
        case ExprKind::Negate:
            // Level 3 keeps a sum in brackets, so −(a + b) does not become −a + b.
            return pair(op("−"), wrap_below(ctx, child(e.as<node::Negate>()->operand), 3));
        case ExprKind::Not:
            return pair(text("not ", TokenClass::Keyword), wrap_below(ctx, child(e.as<node::Not>()->operand), 3));
        case ExprKind::Radical:
            return layout_root(ctx, child(e.as<node::Radical>()->operand), nullptr);
        case ExprKind::Power: {
            const auto& p = *e.as<node::Power>();
            return layout_power(ctx, child(p.base), child(p.exponent));
        }
        case ExprKind::Juxtaposition:
            return layout_juxtaposition(ctx, *e.as<node::Juxtaposition>());
        case ExprKind::Product:
            // Product, Sum and Comparison are the only kinds that read top. An outermost "and" of
            // comparisons therefore offers no breaks at their signs.
            return layout_product(ctx, *e.as<node::Product>(), top);
        case ExprKind::Sum:
            return layout_sum(ctx, *e.as<node::Sum>(), top);
        case ExprKind::Range: {
            const auto& r = *e.as<node::Range>();
            return infix(ctx, child(r.from), op(".."), child(r.to));
        }
        case ExprKind::Comparison:
            return layout_comparison(ctx, *e.as<node::Comparison>(), top);
        case ExprKind::And:
            return layout_chain(ctx, nodes(e.as<node::And>()->operands), " and ");
        case ExprKind::Or:
            return layout_chain(ctx, nodes(e.as<node::Or>()->operands), " or ");
        case ExprKind::Rule: {
            const auto& r = *e.as<node::Rule>();
            return infix(ctx, child(r.lhs), op(" → "), child(r.rhs));
        }
        case ExprKind::Lambda:
            return layout_lambda(ctx, *e.as<node::Lambda>());
        case ExprKind::Definition: {
            const auto& d = *e.as<node::Definition>();
            return infix(ctx, child(d.lhs), op(" := "), child(d.rhs));
        }
        case ExprKind::If: {
            const auto& i = *e.as<node::If>();
            return infix(ctx, child(i.value), text(" if ", TokenClass::Keyword), child(i.condition));
        }
        case ExprKind::Otherwise:
            return pair(layout_node(ctx, child(e.as<node::Otherwise>()->value)),
                        text(" otherwise", TokenClass::Keyword));
        case ExprKind::KeywordArgument: {
            const auto& k = *e.as<node::KeywordArgument>();
            std::vector<MathBox> parts;
            parts.push_back(text(k.name.text, TokenClass::Parameter));
            // A plain sign without a break mark, unlike the same sign in a comparison.
            parts.push_back(op(" = "));
            parts.push_back(layout_node(ctx, child(k.value)));
            return hcat(std::move(parts));
        }
    }
    // All cases above return, so only a kind without a case gets here. It is shown as nothing,
    // which keeps the promise that the layout never fails.
    return text("", std::nullopt);
}

}  // namespace

}  // namespace tessarin::ui::math

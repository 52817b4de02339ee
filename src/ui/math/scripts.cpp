/*
 * Builds boxes for names, powers, roots and operator bounds, trying Unicode characters first and
 * falling back to "^" or "_" with plain text. Conversion to script characters is all or nothing:
 * script_text reads a finished box and gives either a complete script row or none, which leaves
 * the caller its original box for the fallback. layout_power hands exponents of the form 1/n to
 * layout_root before it tries a superscript. layout_big_operator reads every bound first, then
 * lays each out with layout_bounds and places it around the sign or behind it through
 * attach_scripts.
 */
#include "src/ui/math/scripts.hpp"

#include <string>
#include <vector>

#include "platform/utf8_text.hpp"
#include "src/ui/math/tables.hpp"
#include "src/ui/script_chars.hpp"

namespace tessarin::ui::math {

namespace {

using assist::TokenClass;
using syntax::Expr;
using syntax::ExprKind;
namespace node = syntax::node;

/// The class of the first token of `word`, Name when the highlighter finds
/// none or calls it a plain name.
SpanClass name_class(std::string_view word) {
    const SpanClass cls = word_class(word);
    return cls ? cls : TokenClass::Name;
}

/// `text` in script characters, spaces dropped; none when a character has no
/// such form.
std::optional<std::string> script_chars(std::string_view text, bool superscript) {
    // One unmappable or undecodable character discards what was collected so far, so a script is
    // never shown in part. Empty or blank text succeeds with an empty string, which callers have
    // to tell apart from none.
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = platform::decode_utf8(text, pos);
        if (!c) return std::nullopt;
        if (*c == U' ') continue;
        const auto mapped = superscript ? superscript_char(*c) : subscript_char(*c);
        if (!mapped) return std::nullopt;
        platform::append_utf8(out, *mapped);
    }
    return out;
}

// Compares the digits as written, not the value, so "03" does not count as "3".
bool is_integer(const Expr& e, std::string_view digits) {
    const auto* n = e.as<node::Integer>();
    return n && n->text == digits;
}

/// The exponent 1/n of a root: the second factor of 1/n without its
/// parentheses, or none.
const Expr* root_index(const Expr& exponent) {
    // A quotient is a product whose second factor carries Divide, so 1/3 is the pair (Times 1),
    // (Divide 3) and yields the 3. Both 2/3 and 1/2/3 give null, the latter for its three factors.
    // The result points into `exponent`.
    const auto* p = exponent.as<node::Product>();
    if (!p || p->factors.size() != 2) return nullptr;
    const auto& first = p->factors[0];
    const auto& second = p->factors[1];
    if (first.op != syntax::ProductOp::Times || !is_integer(unwrap(first.operand), "1")) return nullptr;
    if (second.op != syntax::ProductOp::Divide) return nullptr;
    return &unwrap(second.operand);
}

MathBox beside(std::vector<MathBox> parts) { return hcat(std::move(parts)); }

/// `script` after a base: in script characters, else `mark` and brackets.
void append_script(std::vector<MathBox>& parts, MathBox script, bool superscript) {
    if (auto raised = script_text(script, superscript)) {
        parts.push_back(std::move(*raised));
        return;
    }
    parts.push_back(text_box(superscript ? "^" : "_", TokenClass::Operator));
    parts.push_back(parens(std::move(script)));
}

/// A bound as written: a name, or name = value with one link.
struct Bound {
    const syntax::Identifier* variable = nullptr;
    const Expr* value = nullptr;
};

// A null value means the name stood alone. For i = 1..n the value is the whole range, which
// layout_bounds later splits into start and end.
std::optional<Bound> read_bound(const Expr& e) {
    if (const auto* s = e.as<node::Symbol>()) return Bound{&s->name, nullptr};
    const auto* c = e.as<node::Comparison>();
    if (!c || c->links.size() != 1 || c->links.front().op != syntax::ComparisonOp::Equal) return std::nullopt;
    const auto* s = child(c->first).as<node::Symbol>();
    if (!s) return std::nullopt;
    return Bound{&s->name, &c->links.front().operand};
}

}  // namespace

MathBox layout_name(const syntax::Identifier& name) {
    const std::string_view text = name.text;
    if (name.raw) return text_box(name.text, std::nullopt);
    // The infinities are matched before the underscore is looked for; otherwise neg_inf would be
    // split into "neg" and a subscript "inf".
    if (text == "neg_inf") return text_box("−∞", TokenClass::Constant);
    if (text == "inf" || text == "infinity") return text_box("∞", TokenClass::Constant);
    if (const auto letter = greek_symbol(text)) return text_box(std::string(*letter), name_class(text));
    // The split is at the first underscore, and a name that begins with one is not split. If the
    // tail has no full subscript form, control falls through to the last line and the name appears
    // as written.
    if (const std::size_t cut = text.find('_'); cut != std::string_view::npos && cut > 0) {
        if (auto sub = script_chars(text.substr(cut + 1), false)) {
            const std::string_view base = text.substr(0, cut);
            const std::string shown(greek_symbol(base).value_or(base));
            // The class comes from the base as shown and is reused for the subscript, so alpha_1
            // appears as α₁ in a single style.
            const SpanClass cls = name_class(shown);
            MathBox out = text_box(shown, cls);
            if (!sub->empty()) {
                out.lines.front().push_back(make_span(std::move(*sub), cls));
                // The span is appended by hand, so the width of the box has to be raised with it;
                // joins and column alignment rely on that number.
                out.width += span_width(out.lines.front().back());
            }
            return out;
        }
    }
    return text_box(name.text, name_class(text));
}

std::optional<MathBox> script_text(const MathBox& box, bool superscript) {
    if (box.lines.size() != 1) return std::nullopt;
    StyledLine row;
    for (const auto& span : box.lines.front()) {
        auto mapped = script_chars(span.text, superscript);
        if (!mapped) return std::nullopt;
        // A span of spaces maps to an empty string and is left out, so the row holds no empty
        // spans.
        if (mapped->empty()) continue;
        row.push_back(StyledSpan{std::move(*mapped), false, span.token_class});
    }
    std::vector<StyledLine> rows;
    rows.push_back(std::move(row));
    return rows_box(std::move(rows), 0);
}

MathBox layout_power(const MathContext& ctx, const Expr& base, const Expr& exponent) {
    const Expr& e = unwrap(exponent);
    // This test comes before the exponent is laid out, so x^(1/3) becomes a root instead of a base
    // with a raised fraction.
    if (const Expr* index = root_index(e)) return layout_root(ctx, base, index);

    MathBox raised = layout_node(ctx, e);
    auto superscript = script_text(raised, true);
    const auto* call = unwrap(base).as<node::Call>();
    // Moves the exponent between function name and argument, turning sin(x)^2 into sin²(x). It
    // needs a real superscript, a name that is not raw and exactly one argument; other bases are
    // wrapped as a whole below.
    if (superscript && call && !call->callee.raw && bare_function(call->callee.text) && call->args.size() == 1) {
        std::vector<MathBox> parts;
        parts.push_back(text_box(call->callee.text, TokenClass::Function));
        parts.push_back(std::move(*superscript));
        parts.push_back(layout_list(ctx, nodes(call->args)));
        return beside(std::move(parts));
    }
    std::vector<MathBox> parts;
    parts.push_back(wrap_below(ctx, base, 5));
    if (superscript) {
        parts.push_back(std::move(*superscript));
        return beside(std::move(parts));
    }
    parts.push_back(text_box("^", TokenClass::Operator));
    // Parentheses after "^" are left out just for an exponent of precedence 5 on one row and at
    // most 3 columns wide. A wider one is bracketed so that its end is easy to see. The test has
    // to run before the box is moved.
    const bool bare = precedence(e) == 5 && raised.lines.size() == 1 && raised.width <= 3;
    parts.push_back(bare ? std::move(raised) : parens(std::move(raised)));
    return beside(std::move(parts));
}

MathBox layout_root(const MathContext& ctx, const Expr& radicand, const Expr* index) {
    // An empty sign after the chain below means that the power form is needed. That happens solely
    // in the last branch, so the index is then not null and its box has been laid out.
    std::optional<std::string> sign;
    std::optional<MathBox> index_box;  // laid out once, also for the power form
    if (!index) {
        sign = "√";
    } else if (const Expr& i = unwrap(*index); is_integer(i, "2")) {
        sign = "√";
    } else if (is_integer(i, "3")) {
        sign = "∛";
    } else if (is_integer(i, "4")) {
        sign = "∜";
    } else {
        index_box = layout_node(ctx, i);
        if (auto raised = script_text(*index_box, true)) {
            sign.emplace();
            // The raised characters are joined into one string with the radical, so index 5 gives
            // "⁵√" as a single keyword span.
            for (const auto& span : raised->lines.front()) *sign += span.text;
            *sign += "√";
        }
    }

    std::vector<MathBox> parts;
    if (sign) {
        const Expr& r = unwrap(radicand);
        const auto k = r.kind();
        MathBox inner = layout_node(ctx, r);
        parts.push_back(text_box(std::move(*sign), TokenClass::Keyword));
        // The radical has no bar over its content, so its reach must be visible: √2 stands without
        // parentheses, while a radicand other than a number or a name gets them, as in √(x + 1).
        const bool bare = k == ExprKind::Integer || k == ExprKind::Decimal || k == ExprKind::Symbol;
        parts.push_back(bare ? std::move(inner) : parens(std::move(inner)));
        return beside(std::move(parts));
    }
    // The index wrapped below 5 is its box without parentheses, bracketed
    // unless that binds tightest: the same box, not a second layout.
    const bool bracket_index = precedence(unwrap(*index)) < 5;
    std::vector<MathBox> exponent;
    exponent.push_back(text_box("1", TokenClass::Number));
    exponent.push_back(text_box("/", TokenClass::Operator));
    exponent.push_back(bracket_index ? parens(std::move(*index_box)) : std::move(*index_box));
    parts.push_back(wrap_below(ctx, radicand, 5));
    parts.push_back(text_box("^", TokenClass::Operator));
    parts.push_back(parens(beside(std::move(exponent))));
    return beside(std::move(parts));
}

std::optional<MathBox> layout_big_operator(const MathContext& ctx, std::string_view sign, const Expr& body,
                                           Nodes bounds) {
    if (bounds.empty()) return std::nullopt;
    std::vector<Bound> read;
    // The bounds are read in full before the first box is built, so one unreadable bound declines
    // the whole operator.
    for (const auto& b : bounds) {
        auto bound = read_bound(b);
        if (!bound) return std::nullopt;
        read.push_back(*bound);
    }
    std::vector<MathBox> parts;
    for (const auto& bound : read) {
        auto [lower, upper] = layout_bounds(ctx, *bound.variable, bound.value, ctx.stacked);
        MathBox mark = text_box(std::string(sign), TokenClass::Keyword);
        // Mind the argument order: vstack_centered takes the upper box before the lower one,
        // attach_scripts the lower before the upper.
        parts.push_back(ctx.stacked ? vstack_centered(std::move(mark), std::move(upper), std::move(lower))
                                    : attach_scripts(std::move(mark), std::move(lower), std::move(upper)));
    }
    parts.push_back(text_box(" ", std::nullopt));
    parts.push_back(wrap_below(ctx, body, 2));
    return beside(std::move(parts));
}

std::pair<MathBox, std::optional<MathBox>> layout_bounds(const MathContext& ctx, const syntax::Identifier& variable,
                                                         const Expr* bound, bool spaced) {
    MathBox name = layout_name(variable);
    if (!bound) return {std::move(name), std::nullopt};
    const auto* range = bound->as<node::Range>();
    // Without a range the whole bound is the start, so k = 3 gives the lower box "k = 3" and no
    // upper box, while k = 1..5 gives "k = 1" and "5".
    const Expr& start = range ? child(range->from) : *bound;
    std::vector<MathBox> lower;
    lower.push_back(std::move(name));
    lower.push_back(text_box(spaced ? " = " : "=", TokenClass::Operator));
    lower.push_back(layout_node(ctx, unwrap(start)));
    std::optional<MathBox> upper;
    if (range) upper = layout_node(ctx, unwrap(child(range->to)));
    return {beside(std::move(lower)), std::move(upper)};
}

MathBox attach_scripts(MathBox base, std::optional<MathBox> lower, std::optional<MathBox> upper) {
    std::vector<MathBox> parts;
    parts.push_back(std::move(base));
    if (lower) append_script(parts, std::move(*lower), false);
    if (upper) append_script(parts, std::move(*upper), true);
    return beside(std::move(parts));
}

}  // namespace tessarin::ui::math

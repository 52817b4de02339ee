/*
 * Picks a two-dimensional notation for a call by its name and argument count, or sets a list of
 * rows as a bracketed matrix. The readers check the shape of the arguments and hand back pointers
 * into the caller's expression tree, so that tree must outlive them. The layout functions then
 * build boxes for the subexpressions, move them into a list of parts and join that list from left
 * to right. An empty result from a reader declines the whole notation, so no half-built box
 * escapes. The stacked flag of the context chooses between forms several rows high and forms
 * written along one row.
 */
#include "src/ui/math/notation.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "src/ui/math/scripts.hpp"
#include "src/ui/math/tables.hpp"

namespace tessarin::ui::math {

namespace {

using assist::TokenClass;
using syntax::Expr;
using syntax::ExprKind;
namespace node = syntax::node;

MathBox space() { return text(" ", std::nullopt); }

MathBox beside(std::vector<MathBox> parts) { return hcat(std::move(parts)); }

/// The unwrapped node laid out.
MathBox inner_box(const MathContext& ctx, const Expr& e) { return layout_node(ctx, unwrap(e)); }

/// The box between two one-row delimiters, which stay on its baseline row.
MathBox delimited(MathBox inner, std::string_view open, std::string_view close) {
    std::vector<MathBox> parts;
    parts.push_back(text(open, TokenClass::Punctuation));
    parts.push_back(std::move(inner));
    parts.push_back(text(close, TokenClass::Punctuation));
    return beside(std::move(parts));
}

// The exponent is laid out once and tried as a superscript first, so exp(2) becomes e².
// script_text takes the box by const reference, which leaves it intact for the bracketed "^" form
// when a character has no superscript or the box is taller than one row.
MathBox layout_exp(const MathContext& ctx, const Expr& argument) {
    MathBox b = inner_box(ctx, argument);
    std::vector<MathBox> parts;
    parts.push_back(text("e", TokenClass::Constant));
    if (auto raised = script_text(b, true)) {
        parts.push_back(std::move(*raised));
    } else {
        parts.push_back(text("^", TokenClass::Operator));
        parts.push_back(parens(std::move(b)));
    }
    return beside(std::move(parts));
}

std::optional<MathBox> layout_binomial(const MathContext& ctx, Nodes args) {
    // A column needs several rows, so one-line mode declines and the plain call form is used. The
    // caller has already checked that there are exactly two arguments.
    if (!ctx.stacked) return std::nullopt;
    // n over k, both centred, the column's top row beside its neighbours.
    MathBox column = vstack_centered(inner_box(ctx, args[0]), std::nullopt, inner_box(ctx, args[1]));
    column.baseline = 0;
    return parens(std::move(column));
}

/// The variable and the point a limit goes to, as written.
struct Approach {
    const syntax::Identifier* variable = nullptr;
    const Expr* point = nullptr;
};

/// x = a (one Equal link) or x -> a, with a Symbol on the left.
std::optional<Approach> read_approach(const Expr& e) {
    if (const auto* c = e.as<node::Comparison>()) {
        // A chain such as a = x = b has two links and is declined, because it names no single
        // point.
        if (c->links.size() != 1 || c->links.front().op != syntax::ComparisonOp::Equal) return std::nullopt;
        const auto* s = child(c->first).as<node::Symbol>();
        if (!s) return std::nullopt;
        return Approach{&s->name, &c->links.front().operand};
    }
    if (const auto* r = e.as<node::Rule>()) {
        const auto* s = child(r->lhs).as<node::Symbol>();
        if (!s) return std::nullopt;
        return Approach{&s->name, &child(r->rhs)};
    }
    return std::nullopt;
}

/// "⁻" for direction = left, "⁺" for direction = right, else none.
std::optional<std::string_view> direction_mark(const Expr& e) {
    const auto* k = e.as<node::KeywordArgument>();
    if (!k || k->name.text != "direction") return std::nullopt;
    const auto* s = child(k->value).as<node::Symbol>();
    if (!s) return std::nullopt;
    if (s->name.text == "left") return "⁻";
    if (s->name.text == "right") return "⁺";
    return std::nullopt;
}

std::optional<MathBox> layout_limit(const MathContext& ctx, Nodes args) {
    // The target is read before anything is laid out, so a second argument of another shape
    // declines without wasted work. The pointers in the result refer to nodes of `args`.
    const auto approach = read_approach(unwrap(args[1]));
    if (!approach) return std::nullopt;

    std::vector<MathBox> point;
    if (args.size() == 2) {
        point.push_back(inner_box(ctx, *approach->point));
    } else {
        // A third argument has to be a readable direction. Ignoring an unknown one would display a
        // one-sided limit as a two-sided one, so the whole notation is declined instead.
        const auto mark = direction_mark(args[2]);
        if (!mark) return std::nullopt;
        MathBox p0 = inner_box(ctx, *approach->point);
        // The direction mark must apply to the whole point, so a point that binds looser than 5
        // goes in parentheses before the mark. Without a direction nothing follows the point and
        // no parentheses are needed.
        point.push_back(precedence(*approach->point) < 5 ? parens(std::move(p0)) : std::move(p0));
        point.push_back(text(*mark, TokenClass::Operator));
    }

    std::vector<MathBox> under;
    under.push_back(layout_name(*approach->variable));
    under.push_back(text("→", TokenClass::Operator));
    under.push_back(beside(std::move(point)));
    MathBox u = beside(std::move(under));

    MathBox lim = text("lim", TokenClass::Keyword);
    std::vector<MathBox> parts;
    // Stacked mode centres "x→0" under "lim"; one-line mode writes it as "lim_(x→0)". The body
    // follows after a space in both.
    if (ctx.stacked) {
        parts.push_back(vstack_centered(std::move(lim), std::nullopt, std::move(u)));
    } else {
        parts.push_back(std::move(lim));
        parts.push_back(text("_", TokenClass::Operator));
        parts.push_back(parens(std::move(u)));
    }
    parts.push_back(space());
    parts.push_back(wrap_below(ctx, args[0], 2));
    return beside(std::move(parts));
}

/// A derivative order as written: an optional "+", then decimal digits whose
/// value is 1 to 2⁶⁴ − 1.
std::optional<std::uint64_t> read_order(std::string_view digits) {
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        // Both steps are checked because either can overflow. For 18446744073709551616 the value
        // before the last digit is 1844674407370955161; times ten it still fits as
        // 18446744073709551610, and adding 6 then leaves 64 bits, so the order is declined.
        if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value)) {
            return std::nullopt;
        }
    }
    // Zero is refused after the loop, which also catches "00"; leading zeros are otherwise
    // harmless, so "02" reads as 2.
    if (value == 0) return std::nullopt;
    return value;
}

// One factor of the denominator: a variable, pointing into the arguments, and how many times in a
// row it is differentiated by. The order is at least 1.
struct DerivativeEntry {
    const syntax::Identifier* variable;
    std::uint64_t order;
};

/// The variables after the expression with their orders, neighbours of one
/// name merged; none for an argument of another shape, an unreadable order or
/// orders whose sum leaves 64 bits.
std::optional<std::vector<DerivativeEntry>> read_derivative(Nodes args, std::uint64_t& total) {
    std::vector<DerivativeEntry> entries;
    total = 0;
    // Walks the arguments after the expression, where an integer belongs to the variable just
    // before it. For diff(f, x, 2, y) the first pass takes x with order 2 and skips the integer,
    // the second takes y with order 1, and the total is 3. An integer with no variable directly
    // before it, such as the 3 in diff(f, x, 2, 3), fails the symbol test and declines.
    for (std::size_t at = 1; at < args.size(); ++at) {
        const auto* s = args[at].as<node::Symbol>();
        if (!s) return std::nullopt;
        std::uint64_t order = 1;
        if (at + 1 < args.size()) {
            if (const auto* n = args[at + 1].as<node::Integer>()) {
                const auto read = read_order(n->text);
                if (!read) return std::nullopt;
                order = *read;
                ++at;
            }
        }
        if (__builtin_add_overflow(total, order, &total)) return std::nullopt;
        // Merging compares the raw flag as well as the text, so a raw name and a plain one stay
        // apart. Only direct neighbours merge: x, x becomes x with order 2, while x, y, x keeps
        // three entries and thus the written order.
        if (!entries.empty() && entries.back().variable->text == s->name.text &&
            entries.back().variable->raw == s->name.raw) {
            entries.back().order += order;  // bounded by the total, which did not overflow
        } else {
            entries.push_back({&s->name, order});
        }
    }
    return entries;
}

/// The order in superscript digits, when it is above 1.
void push_ordered(std::vector<MathBox>& parts, std::uint64_t order) {
    if (order > 1) parts.push_back(text(superscript_number(order), std::nullopt));
}

std::optional<MathBox> layout_derivative(const MathContext& ctx, Nodes args) {
    std::uint64_t total = 0;
    const auto entries = read_derivative(args, total);
    if (!entries) return std::nullopt;
    // The choice counts merged entries, not arguments, so diff(f, x, x) is d²/dx² with an upright
    // d, while diff(f, x, y) uses ∂ with a total order of 2. The caller passes at least two
    // arguments, so there is at least one entry.
    const std::string_view d = entries->size() == 1 ? "d" : "∂";

    std::vector<MathBox> numerator;
    numerator.push_back(text(d, TokenClass::Keyword));
    push_ordered(numerator, total);

    std::vector<MathBox> denominator;
    for (const auto& entry : *entries) {
        if (!denominator.empty()) denominator.push_back(space());
        denominator.push_back(text(d, TokenClass::Keyword));
        denominator.push_back(layout_name(*entry.variable));
        push_ordered(denominator, entry.order);
    }

    MathBox top = beside(std::move(numerator));
    MathBox bottom = beside(std::move(denominator));
    std::vector<MathBox> parts;
    if (ctx.stacked) {
        parts.push_back(fraction(std::move(top), std::move(bottom)));
    } else {
        parts.push_back(std::move(top));
        parts.push_back(text("/", TokenClass::Operator));
        parts.push_back(std::move(bottom));
    }
    parts.push_back(space());
    const Expr& body = unwrap(args[0]);
    MathBox b = layout_node(ctx, body);
    // The operator stands in front of its body without a delimiter, so a body with precedence
    // below 4 is bracketed to keep all of it under the derivative.
    parts.push_back(precedence(body) < 4 ? parens(std::move(b)) : std::move(b));
    return beside(std::move(parts));
}

/// A variable of integration and its bounds, as written.
struct IntegrationEntry {
    const syntax::Identifier* variable = nullptr;
    const node::Range* bounds = nullptr;
};

// Accepts a plain name, or name = low..high with a single link. A single value such as x = 3 is
// declined because an integral needs a range. The bounds pointer stays null for a plain name,
// which marks an indefinite integral.
std::optional<IntegrationEntry> read_integration(const Expr& e) {
    if (const auto* s = e.as<node::Symbol>()) return IntegrationEntry{&s->name, nullptr};
    const auto* c = e.as<node::Comparison>();
    if (!c || c->links.size() != 1 || c->links.front().op != syntax::ComparisonOp::Equal) return std::nullopt;
    const auto* s = child(c->first).as<node::Symbol>();
    const auto* r = c->links.front().operand.as<node::Range>();
    if (!s || !r) return std::nullopt;
    return IntegrationEntry{&s->name, r};
}

/// `row`, `w` columns wide, filled out on the right to `width`.
StyledLine fill_to(StyledLine row, std::size_t w, std::size_t width) {
    if (w < width) row.push_back(make_span(std::string(width - w, ' '), std::nullopt));
    return row;
}

/// The rows of one space and `b` side by side, each padded to `width`.
void push_bound_rows(std::vector<StyledLine>& rows, MathBox b, std::size_t width) {
    // The leading space shifts the bound one column to the right of the sign. tall_sign counts
    // that column when it computes `width`, so the two must change together.
    std::vector<MathBox> parts;
    parts.push_back(space());
    parts.push_back(std::move(b));
    MathBox bound = beside(std::move(parts));
    for (auto& row : bound.lines) rows.push_back(fill_to(std::move(row), bound.width, width));
}

/// A sign as high as the integrand, with the bounds over and under it.
MathBox tall_sign(std::size_t height, std::size_t integrand_baseline, std::optional<MathBox> lo,
                  std::optional<MathBox> hi) {
    std::size_t width = height > 0 ? 1 : 0;
    if (hi) width = std::max(width, hi->width + 1);
    if (lo) width = std::max(width, lo->width + 1);
    MathBox out;
    out.width = width;
    // The row count of the upper bound is taken before the box is moved away on the next line,
    // since the baseline below depends on it.
    const std::size_t above = hi ? hi->lines.size() : 0;
    if (hi) push_bound_rows(out.lines, std::move(*hi), width);
    for (std::size_t r = 0; r < height; ++r) {
        // A height of 1 uses the ordinary sign, 2 gives ⌠ over ⌡, and 3 puts one ⎮ between them.
        const std::string_view piece = height == 1 ? "∫" : r == 0 ? "⌠" : r + 1 == height ? "⌡" : "⎮";
        StyledSpan sign = make_span(std::string(piece), TokenClass::Keyword);
        const std::size_t w = span_width(sign);
        out.lines.push_back(fill_to({std::move(sign)}, w, width));
    }
    if (lo) push_bound_rows(out.lines, std::move(*lo), width);
    // The rows of the upper bound push the sign down, so the baseline moves by the same amount.
    // With an integrand baseline of 1 and one row above, the result is 2, and sign and integrand
    // line up when joined.
    out.baseline = integrand_baseline + above;
    return out;
}

std::optional<MathBox> layout_integral(const MathContext& ctx, Nodes args) {
    std::vector<IntegrationEntry> entries;
    for (const auto& arg : args.subspan(1)) {
        const auto entry = read_integration(arg);
        if (!entry) return std::nullopt;
        entries.push_back(*entry);
    }
    // The integrand comes before the signs because its height and baseline decide how each sign is
    // drawn.
    MathBox integrand = wrap_below(ctx, args[0], 2);

    std::vector<MathBox> parts;
    for (const auto& entry : entries) {
        std::optional<MathBox> lo;
        std::optional<MathBox> hi;
        if (entry.bounds) {
            lo = inner_box(ctx, child(entry.bounds->from));
            hi = inner_box(ctx, child(entry.bounds->to));
        }
        // The first test guards the dereferences: the two bound boxes exist exactly when the entry
        // has bounds. script_text is used as a trial here and its results are dropped;
        // attach_scripts converts again.
        const bool fit = !entry.bounds || (script_text(*lo, false) && script_text(*hi, true));
        // One-line mode takes scripts in every case, as attach_scripts has a bracketed fallback.
        // Stacked mode uses them just for an integrand of one row at most whose bounds, if there
        // are some, both have script forms, as in ∫₀¹; otherwise the tall sign carries the bounds
        // above and below.
        if (!ctx.stacked || (fit && integrand.lines.size() <= 1)) {
            parts.push_back(attach_scripts(text("∫", TokenClass::Keyword), std::move(lo), std::move(hi)));
        } else {
            parts.push_back(tall_sign(integrand.lines.size(), integrand.baseline, std::move(lo), std::move(hi)));
        }
        parts.push_back(space());
    }
    parts.push_back(std::move(integrand));
    // Differentials run in reverse so that signs and variables nest. For integrate(f, x, y) the
    // first sign belongs to x, the second to y, and the tail reads dy dx, with the inner pair
    // closest to the integrand.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        parts.push_back(space());
        parts.push_back(text("d", TokenClass::Keyword));
        parts.push_back(layout_name(*it->variable));
    }
    return beside(std::move(parts));
}

}  // namespace

std::optional<MathBox> layout_notation_call(const MathContext& ctx, std::string_view name, Nodes args) {
    const std::size_t n = args.size();
    // Everything below may read args[0], so an empty call is declined first.
    if (n == 0) return std::nullopt;
    if (n == 1) {
        if (name == "exp") return layout_exp(ctx, args[0]);
        if (name == "abs") return delimited(inner_box(ctx, args[0]), "|", "|");
        if (name == "floor") return delimited(inner_box(ctx, args[0]), "⌊", "⌋");
        if (name == "ceil") return delimited(inner_box(ctx, args[0]), "⌈", "⌉");
        if (name == "sqrt") return layout_root(ctx, args[0], nullptr);
    }
    // The count is not tested for sums and products: with the body alone the bounds are empty and
    // layout_big_operator declines by itself.
    if (name == "sum" || name == "numeric_sum") return layout_big_operator(ctx, "∑", args[0], args.subspan(1));
    if (name == "product" || name == "numeric_product") {
        return layout_big_operator(ctx, "∏", args[0], args.subspan(1));
    }
    if (name == "binomial" && n == 2) return layout_binomial(ctx, args);
    // The count tests from here on are preconditions of the functions called, which index into
    // `args` without checking again.
    if (name == "limit" && (n == 2 || n == 3)) return layout_limit(ctx, args);
    if (name == "diff" && n >= 2) return layout_derivative(ctx, args);
    if (name == "integrate" && n >= 2) return layout_integral(ctx, args);
    return std::nullopt;
}

std::optional<MathBox> layout_matrix(const MathContext& ctx, Nodes rows) {
    if (rows.empty()) return std::nullopt;
    std::vector<std::vector<MathBox>> cells;
    cells.reserve(rows.size());
    for (const auto& row : rows) {
        const auto* list = row.as<node::List>();
        if (!list) return std::nullopt;
        auto& laid = cells.emplace_back();
        for (const auto& cell : list->items) {
            laid.push_back(layout_node(ctx, cell));
            // A matrix row is assembled later from the first line of its cells, so a taller cell
            // would lose its other lines. Declining here prevents that.
            if (laid.back().lines.size() != 1) return std::nullopt;
        }
    }
    // The first row sets the number of columns, and the rows are expected to be equally long. The
    // test against `columns` in the loops keeps the index inside `widths`.
    const std::size_t columns = cells.front().size();
    std::vector<std::size_t> widths(columns, 0);
    for (const auto& row : cells) {
        for (std::size_t c = 0; c < row.size() && c < columns; ++c) {
            widths[c] = std::max(widths[c], row[c].width);
        }
    }

    MathBox stack;
    stack.lines.reserve(cells.size());
    for (auto& row : cells) {
        std::vector<MathBox> parts;
        for (std::size_t c = 0; c < row.size() && c < columns; ++c) {
            // The padding goes before the cell, which aligns it to the right. In a second column 3
            // wide, a cell 1 wide gets 2 + 3 - 1 = 4 spaces. The subtraction cannot wrap, because
            // the column width is the maximum over its cells.
            const std::size_t gap = (c > 0 ? 2 : 0) + widths[c] - row[c].width;
            if (gap > 0) parts.push_back(text(std::string(gap, ' '), std::nullopt));
            parts.push_back(std::move(row[c]));
        }
        MathBox line = beside(std::move(parts));
        stack.width = std::max(stack.width, line.width);
        stack.lines.push_back(std::move(line.lines.front()));
    }
    // The baseline is the middle row, or the upper of the two middle rows: 0 for two rows, 1 for
    // three or four. The early return on empty `rows` keeps the size from being zero here.
    stack.baseline = (stack.lines.size() - 1) / 2;
    return enclose(std::move(stack), BRACKETS);
}

}  // namespace tessarin::ui::math

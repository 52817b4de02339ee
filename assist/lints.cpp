/*
 * Walks an expression tree and reports the first problem that makes going on pointless, while
 * gathering wrong argument counts on the side. `lint_expression` switches on the node kind and
 * hands arithmetic to `lint_children` and calls to `lint_node`, which sorts the callee and passes
 * built-in functions to `lint_call` and structural names to `lint_literal_call`; these recurse
 * into the arguments. Each step returns either a `PendingLint`, which callers pass straight up, or
 * an `ArgShape`, which `lint_call` uses to fill slots. The shared `LintContext` carries the
 * nesting depth, the names in scope, the pending count findings and a cached list of constants
 * used as functions. `pending_diagnostic` turns a collected record into the final diagnostic.
 */
#include "assist/lints.hpp"

#include <algorithm>
#include <array>

#include "assist/numbers.hpp"
#include "syntax/builtins_tree.hpp"
#include "syntax/usage.hpp"

namespace tessarin::assist {

using syntax::BuiltinFunction;
using syntax::Expr;
using syntax::ExprKind;
using syntax::ExprList;
using syntax::SlotKind;
using namespace syntax::node;

namespace {

using Args = std::span<const Expr* const>;

/// A list that stays on the stack up to `N` items: calls rarely take more, and
/// the walk makes these for every call it meets.
template <class T, std::size_t N>
class ShortList {
public:
    ShortList() = default;
    // `data_` may point into this object's own `inline_`, so a member-wise copy would point into
    // the source object.
    ShortList(const ShortList&) = delete;
    ShortList& operator=(const ShortList&) = delete;

    void push_back(T value) {
        // The list is full only when `size_` reaches `capacity_`; since `value` was taken by copy,
        // growing can't invalidate it even if it came from this list.
        if (size_ == capacity_) grow();
        data_[size_++] = value;
    }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // No bounds check: `k` must be below `size()`, also when the capacity is larger.
    T& operator[](std::size_t k) { return data_[k]; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    std::span<const T> span() const { return {data_, size_}; }

private:
    // Doubles the room. With `N` = 8 the ninth push copies the eight inline items to the heap and
    // makes 16 slots; the next growth, at the seventeenth push, resizes the vector, which carries
    // its own items along.
    void grow() {
        if (heap_.empty()) heap_.assign(data_, data_ + size_);
        capacity_ *= 2;
        heap_.resize(capacity_);
        // Both `assign` and `resize` can move the buffer, so the pointer is taken again after
        // them. Pointers, iterators and spans handed out earlier are invalid from here on.
        data_ = heap_.data();
    }

    std::array<T, N> inline_{};
    std::vector<T> heap_;
    // Start of the live items: `inline_` until the first growth, `heap_` afterwards.
    T* data_ = inline_.data();
    std::size_t size_ = 0;
    std::size_t capacity_ = N;
};

// Keeps only the address of `entry`, so it must outlive the record; the `msg` entries passed here
// are namespace-scope objects.
PendingLint stop(const LintMessage& entry, LintArgs args, std::uint64_t start, std::uint64_t end) {
    return PendingLint{start, end, &entry, std::move(args)};
}

// The finding covers just the name, not the whole call or argument it stands in, and fills the
// template argument `name`.
PendingLint stop_name(const LintMessage& entry, const syntax::Identifier& name) {
    return stop(entry, {{"name", name.text}}, name.start, name.end);
}

// A true result means the caller must return the outcome as it is. After a false one,
// `std::get<ArgShape>` can't throw.
bool stopped(const LintOutcome& o) { return std::holds_alternative<PendingLint>(o); }

// An ArgShape, not an outcome: returning it builds the outcome in place
// rather than copying a variant.
constexpr ArgShape kScalar{};

/// Counts the walk's nesting for as long as it is alive.
struct DepthGuard {
    LintContext& cx;
    explicit DepthGuard(LintContext& c) : cx(c) { ++cx.depth; }
    ~DepthGuard() { --cx.depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    // The guard counts its own level before the test, so a depth equal to `kMaxLintDepth` still
    // passes and the next one stops.
    bool too_deep() const { return cx.depth > kMaxLintDepth; }
};

/// Cuts the scope back to its length at construction, also on an early stop.
struct ScopeGuard {
    LintContext& cx;
    std::size_t length;
    explicit ScopeGuard(LintContext& c) : cx(c), length(c.scope.size()) {}
    // Names are only appended while a guard is alive, so cutting back to the old length removes
    // exactly those added since. Nested guards must therefore end in reverse order, which block
    // scope ensures.
    ~ScopeGuard() { cx.scope.resize(length); }
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
};

// The limit in the message is a literal of its own and has to be kept equal to `kMaxLintDepth` by
// hand.
PendingLint too_deep(const Expr& e) { return stop(msg::nesting_limit, {{"max", "1000"}}, e.start, e.end); }

// Only presence matters, so a name pushed twice by nested binders does no harm, and no search from
// the innermost binder is needed.
bool in_scope(const LintContext& cx, std::string_view name) {
    return std::find(cx.scope.begin(), cx.scope.end(), name) != cx.scope.end();
}

/// Walks each node with the same permission; the first stop ends it.
LintOutcome walk_all(LintContext& cx, Args args, bool allow) {
    for (const Expr* a : args) {
        auto r = lint_expression(cx, *a, allow);
        if (stopped(r)) return r;
    }
    // The shapes of the single arguments are dropped: a caller that needs them, as `lint_call`
    // does, must walk the arguments itself.
    return kScalar;
}

LintOutcome walk_list(LintContext& cx, const ExprList& items, bool allow) {
    for (const Expr& a : items) {
        auto r = lint_expression(cx, a, allow);
        if (stopped(r)) return r;
    }
    return kScalar;
}

// Decides whether a name may stand alone as a value. Raw names, bound names and names without a
// table entry pass. `allow` excuses a built-in function name, as in an argument that takes a
// function, but not a structural name, which stops in either case.
LintOutcome symbol_rule(const LintContext& cx, const syntax::Identifier& id, bool allow) {
    // Scope comes before the table, so a parameter or iteration variable that shares its name with
    // a built-in function is taken as the variable.
    if (id.raw || in_scope(cx, id.text)) return kScalar;
    const syntax::NameEntry* entry = syntax::entry_of(id);
    if (entry == nullptr) return kScalar;
    if (const BuiltinFunction* b = entry->builtin) {
        if (allow || b->unreserved) return kScalar;
        return stop_name(msg::function_as_variable, id);
    }
    if (entry->structural) return stop_name(msg::function_as_variable_structural, id);
    return kScalar;
}

/// The single-link `=` comparison `x = a`, or null.
const Comparison* as_point(const Expr& e) {
    const auto* c = e.as<Comparison>();
    if (c == nullptr || c->links.size() != 1 || c->links.front().op != syntax::ComparisonOp::Equal) return nullptr;
    return c;
}

// Finds the variable in the three ways a point or iterator can be written: `x = a`, `{x, a, b}` or
// plain `x` each append `x`. An empty list, a raw name or anything other than a symbol in that
// place appends nothing. The caller holds the `ScopeGuard` that removes the name again.
void bind_point_name(const Expr& arg, std::vector<std::string>& out) {
    const Expr* candidate = &arg;
    if (const auto* l = arg.as<List>()) {
        candidate = l->items.empty() ? nullptr : &l->items.front();
    } else if (const auto* c = as_point(arg)) {
        candidate = c->first.get();
    }
    if (candidate == nullptr) return;
    if (const auto* s = candidate->as<Symbol>(); s != nullptr && !s->name.raw) out.push_back(s->name.text);
}

// Checks the cases in written order, with a default allowed only at the end. An `Otherwise` or a
// bare expression counts as the default; whatever follows it stops, with a message that depends on
// the kind of the later case.
LintOutcome piecewise_cases(LintContext& cx, Args cases) {
    bool default_seen = false;
    for (const Expr* c : cases) {
        if (const auto* i = c->as<If>()) {
            if (default_seen) return stop(msg::piecewise_order, {}, c->start, c->end);
            // A branch value may be a bare function name, while a condition may not.
            if (auto r = lint_expression(cx, *i->value, true); stopped(r)) return r;
            if (auto r = lint_expression(cx, *i->condition, false); stopped(r)) return r;
        } else if (const auto* o = c->as<Otherwise>()) {
            if (default_seen) return stop(msg::duplicate_default, {}, c->start, c->end);
            // The value is walked directly because `lint_expression` stops on any `Otherwise` node
            // it is given.
            if (auto r = lint_expression(cx, *o->value, true); stopped(r)) return r;
            default_seen = true;
        } else {
            if (default_seen) return stop(msg::duplicate_default_any, {}, c->start, c->end);
            if (auto r = lint_expression(cx, *c, true); stopped(r)) return r;
            default_seen = true;
        }
    }
    return kScalar;
}

// The cases with locals of their own live out of line, so that the frame of
// `lint_expression`, which recurses once per tree level, stays small.

[[gnu::noinline]] LintOutcome call_node(LintContext& cx, const Expr& e) {
    const auto* c = e.as<Call>();
    ShortList<const Expr*, 8> args;
    for (const Expr& a : c->args) args.push_back(&a);
    return lint_node(cx, c->callee, args.span(), e.start, e.end);
}

// The receiver becomes the first argument, so `x.f(a)` is checked just as `f(x, a)`, and it counts
// towards the number of arguments.
[[gnu::noinline]] LintOutcome method_node(LintContext& cx, const Expr& e) {
    const auto* m = e.as<MethodCall>();
    ShortList<const Expr*, 8> args;
    args.push_back(m->receiver.get());
    for (const Expr& a : m->args) args.push_back(&a);
    return lint_node(cx, m->method, args.span(), e.start, e.end);
}

[[gnu::noinline]] LintOutcome lambda_node(LintContext& cx, const Expr& e) {
    const auto* l = e.as<Lambda>();
    // The parameters hold for the body only; the guard drops them on return, also when the body
    // stops.
    ScopeGuard scope(cx);
    for (const auto& p : l->params)
        if (!p.raw) cx.scope.push_back(p.text);
    return lint_expression(cx, *l->body, true);
}

// A left side such as `f(x, y)`, with nothing but symbols as arguments, declares parameters: it
// isn't checked as a call, and the names are in scope for the right side. `f()` takes the same
// path, since `all_of` holds for an empty list. Any other left side, such as `f(2)` or a plain
// name, is walked like an ordinary expression.
[[gnu::noinline]] LintOutcome definition_node(LintContext& cx, const Expr& e) {
    const auto* d = e.as<Definition>();
    if (const auto* head = d->lhs->as<Call>();
        head != nullptr &&
        std::all_of(head->args.begin(), head->args.end(), [](const Expr& a) { return a.kind() == ExprKind::Symbol; })) {
        ScopeGuard scope(cx);
        for (const Expr& a : head->args) cx.scope.push_back(a.as<Symbol>()->name.text);
        if (auto r = lint_expression(cx, *d->rhs, true); stopped(r)) return r;
        return kScalar;
    }
    if (auto r = lint_expression(cx, *d->lhs, true); stopped(r)) return r;
    if (auto r = lint_expression(cx, *d->rhs, true); stopped(r)) return r;
    return kScalar;
}

}  // namespace

// `allow` says whether a bare built-in function name is acceptable at this place. The shape
// returned is a list with its item count for lists and records, also through parentheses, and a
// scalar for other nodes that pass.
LintOutcome lint_expression(LintContext& cx, const Expr& e, bool allow) {
    DepthGuard depth(cx);
    if (depth.too_deep()) return too_deep(e);
    switch (e.kind()) {
        case ExprKind::Integer:
        case ExprKind::String:
            return kScalar;
        case ExprKind::Decimal:
            if (decimal_in_range(e.as<Decimal>()->text)) return kScalar;
            return stop(msg::number_out_of_range, {}, e.start, e.end);
        case ExprKind::BigNumber: {
            const auto* b = e.as<BigNumber>();
            if (big_number_in_range(b->digits, b->precision)) return kScalar;
            return stop(msg::number_out_of_range, {}, e.start, e.end);
        }
        case ExprKind::Symbol:
            return symbol_rule(cx, e.as<Symbol>()->name, allow);
        case ExprKind::Tuple: {
            // (x) is x; a name directly in parentheses may be a function name.
            const Expr* inner = &e;
            // Unwrapping in a loop makes `(((x)))` cost one level of depth and stack instead of
            // three. Each layer must hold exactly one item, so `()` and `(a, b)` stop here.
            while (const auto* t = inner->as<Tuple>()) {
                if (t->items.size() != 1) return stop(msg::invalid_group, {}, inner->start, inner->end);
                inner = &t->items.front();
            }
            return lint_expression(cx, *inner, allow || inner->kind() == ExprKind::Symbol);
        }
        case ExprKind::Sequence:
            return walk_list(cx, e.as<Sequence>()->items, true);
        case ExprKind::List: {
            const auto& items = e.as<List>()->items;
            if (auto r = walk_list(cx, items, true); stopped(r)) return r;
            // The count lets `lint_call` tell a written `{x, 0}` from `{x, 0, 3}` when a keyword
            // is to complete it.
            return ArgShape::list_of(items.size());
        }
        case ExprKind::Record: {
            const auto& entries = e.as<Record>()->entries;
            for (const auto& entry : entries)
                if (auto r = lint_expression(cx, entry.value, true); stopped(r)) return r;
            return ArgShape::list_of(entries.size());
        }
        case ExprKind::Call:
            return call_node(cx, e);
        case ExprKind::PrimedCall: {
            const auto* p = e.as<PrimedCall>();
            // Having no argument list at all is accepted, while an empty one, as in `f'()`, stops
            // on the next line.
            if (!p->args) return kScalar;
            if (p->args->empty()) return stop(msg::arity_primed, {}, e.start, e.end);
            return walk_list(cx, *p->args, true);
        }
        case ExprKind::Apply: {
            const auto* a = e.as<Apply>();
            if (auto r = lint_expression(cx, *a->function, true); stopped(r)) return r;
            return walk_list(cx, a->args, true);
        }
        case ExprKind::MethodCall:
            return method_node(cx, e);
        case ExprKind::Index: {
            const auto* i = e.as<Index>();
            // What gets indexed must be a value, so a bare function name stops here, while the
            // indices may hold one.
            if (auto r = lint_expression(cx, *i->target, false); stopped(r)) return r;
            return walk_list(cx, i->indices, true);
        }
        case ExprKind::Factorial:
            return lint_expression(cx, *e.as<Factorial>()->operand, false);
        case ExprKind::Not:
            return lint_expression(cx, *e.as<Not>()->operand, false);
        case ExprKind::Radical:
            return lint_expression(cx, *e.as<Radical>()->operand, false);
        case ExprKind::Prime:
            return lint_expression(cx, *e.as<Prime>()->operand, false);
        case ExprKind::Negate:
        // These five kinds share `lint_children`, which descends through nested arithmetic without
        // coming back here for each operator.
        case ExprKind::Power:
        case ExprKind::Juxtaposition:
        case ExprKind::Product:
        case ExprKind::Sum:
            return lint_children(cx, e);
        case ExprKind::Range: {
            const auto* r = e.as<Range>();
            if (auto o = lint_expression(cx, *r->from, false); stopped(o)) return o;
            return lint_expression(cx, *r->to, false);
        }
        case ExprKind::Comparison: {
            const auto* c = e.as<Comparison>();
            if (auto r = lint_expression(cx, *c->first, false); stopped(r)) return r;
            for (const auto& link : c->links)
                if (auto r = lint_expression(cx, link.operand, false); stopped(r)) return r;
            return kScalar;
        }
        case ExprKind::And:
            return walk_list(cx, e.as<And>()->operands, false);
        case ExprKind::Or:
            return walk_list(cx, e.as<Or>()->operands, false);
        case ExprKind::Rule: {
            const auto* r = e.as<Rule>();
            if (auto o = lint_expression(cx, *r->lhs, true); stopped(o)) return o;
            return lint_expression(cx, *r->rhs, true);
        }
        case ExprKind::Lambda:
            return lambda_node(cx, e);
        case ExprKind::Definition:
            return definition_node(cx, e);
        case ExprKind::If: {
            const auto* i = e.as<If>();
            if (auto r = lint_expression(cx, *i->value, true); stopped(r)) return r;
            if (auto r = lint_expression(cx, *i->condition, false); stopped(r)) return r;
            return kScalar;
        }
        // A valid `Otherwise` is taken apart by `piecewise_cases` and never walked as a node, so
        // one that arrives here stands in the wrong place.
        case ExprKind::Otherwise:
            return stop(msg::invalid_otherwise, {}, e.start, e.end);
        // `lint_call` separates keyword arguments before walking, so one that gets here was given
        // to something else, for example a function that isn't built in.
        case ExprKind::KeywordArgument:
            return stop_name(msg::unknown_keyword_foreign, e.as<KeywordArgument>()->name);
    }
    return kScalar;
}

// Checks operands in arithmetic, where a bare function name isn't a value. Nested sums, products
// and exponents recurse here directly and so take one depth level per node rather than two. The
// result is a stop or a scalar, never a list.
LintOutcome lint_children(LintContext& cx, const Expr& e) {
    DepthGuard depth(cx);
    if (depth.too_deep()) return too_deep(e);
    // Signs are peeled off in a loop, so a long run such as `---x` adds no depth.
    const Expr* node = &e;
    while (const auto* n = node->as<Negate>()) node = n->operand.get();
    if (const auto* p = node->as<Power>()) {
        if (auto r = lint_expression(cx, *p->base, false); stopped(r)) return r;
        // Going through `lint_children` keeps a tower such as `a^b^c^d` at one level per exponent.
        return lint_children(cx, *p->exponent);
    }
    if (const auto* j = node->as<Juxtaposition>()) return walk_list(cx, j->factors, false);
    if (const auto* p = node->as<Product>()) {
        for (const auto& f : p->factors)
            if (auto r = lint_children(cx, f.operand); stopped(r)) return r;
        return kScalar;
    }
    if (const auto* s = node->as<Sum>()) {
        for (const auto& t : s->terms)
            if (auto r = lint_children(cx, t.operand); stopped(r)) return r;
        return kScalar;
    }
    // None of the five arithmetic kinds gets this far, which is what keeps `lint_expression` and
    // this function from calling each other forever on the same node.
    if (auto r = lint_expression(cx, *node, false); stopped(r)) return r;
    // The operand's own shape is dropped, so `-{1, 2}` counts as a scalar.
    return kScalar;
}

// Sorts a call by its callee, and the order of the tests matters: raw and locally bound names come
// first, so they hide table entries, then constants and value words, then structural names, then
// built-in functions. A callee that matches none has just its arguments walked, with no check of
// their number.
LintOutcome lint_node(LintContext& cx, const syntax::Identifier& callee, Args args, std::uint64_t start,
                      std::uint64_t end) {
    const std::string_view s = callee.text;
    if (callee.raw || in_scope(cx, s)) return walk_all(cx, args, true);

    const syntax::NameEntry* entry = syntax::entry_of(callee);
    if (entry == nullptr) return walk_all(cx, args, true);
    const auto constant = entry->constant;
    if (s == "true" || s == "false" || constant || entry->value_word) {
        using syntax::BuiltinConstant;
        if (constant == BuiltinConstant::Pi || constant == BuiltinConstant::E || constant == BuiltinConstant::I) {
            // Filled at the first call of one of these three constants and kept in the context, so
            // the statements are scanned at most once. `cx.statements` must be complete by then,
            // as later additions wouldn't be seen.
            if (!cx.own_constant_functions) {
                std::vector<std::string_view> own;
                for (const Expr& st : cx.statements) syntax::collect_constants_called(st, own);
                cx.own_constant_functions = std::move(own);
            }
            const auto& own = *cx.own_constant_functions;
            // A constant found in that list is treated like a user's own function: only its
            // arguments are checked.
            if (std::find(own.begin(), own.end(), s) != own.end()) return walk_all(cx, args, true);
            return stop_name(msg::not_callable_constant, callee);
        }
        return stop_name(msg::not_callable, callee);
    }
    if (entry->structural) {
        // Arguments go first, so a problem inside one is reported ahead of a wrong count for the
        // call itself.
        if (auto r = walk_all(cx, args, true); stopped(r)) return r;
        return lint_literal_call(s, args, start, end);
    }
    const BuiltinFunction* b = entry->builtin;
    if (b == nullptr) return walk_all(cx, args, true);
    if (b->family == syntax::family::kSqrt || b->family == syntax::family::kExp) {
        // A wrong count here stops the walk before the arguments are looked at, unlike the count
        // check in `lint_call`, which only records its finding. Keyword arguments are included in
        // `args.size()`.
        if (args.size() == 1) return walk_all(cx, args, true);
        return stop(msg::arity_one, {{"name", std::string(s)}}, start, end);
    }
    if (b->family == syntax::family::kO && args.size() == 1) {
        // A lone power is checked part by part and the call is done, without the slot and count
        // checks of `lint_call`. Any other single argument falls through to them.
        if (const auto* p = args.front()->as<Power>()) {
            if (auto r = lint_expression(cx, *p->base, false); stopped(r)) return r;
            if (auto r = lint_children(cx, *p->exponent); stopped(r)) return r;
            return kScalar;
        }
    }
    return lint_call(cx, *entry, args, start, end);
}

// Checks a built-in call in stages: split off keywords, bind variables, walk positional arguments
// into shapes, let keywords fill or complete slots, then compare the count. `callee.builtin` must
// not be null; `lint_node` tests it beforehand.
LintOutcome lint_call(LintContext& cx, const syntax::NameEntry& callee, Args args, std::uint64_t start,
                      std::uint64_t end) {
    const BuiltinFunction& b = *callee.builtin;
    ShortList<const Expr*, 8> positional;
    ShortList<const KeywordArgument*, 4> keywords;
    for (const Expr* a : args) {
        if (const auto* k = a->as<KeywordArgument>()) {
            // Repeats are caught before any argument is walked, so they win over problems inside
            // the arguments.
            for (const KeywordArgument* seen : keywords)
                if (seen->name.text == k->name.text) return stop_name(msg::duplicate_keyword, k->name);
            keywords.push_back(k);
        } else {
            positional.push_back(a);
        }
    }

    // One `If` or `Otherwise` among the positional arguments is enough to read them all as cases.
    // Without one the call goes through the ordinary slots.
    if (b.family == syntax::family::kPiecewise && !positional.empty() &&
        std::any_of(positional.begin(), positional.end(),
                    [](const Expr* a) { return a->kind() == ExprKind::If || a->kind() == ExprKind::Otherwise; }))
        return piecewise_cases(cx, positional.span());

    // Binding is a pass of its own because the variable is often written after its use: in a call
    // like `f(i^2, i = 1..3)` the `i` must be in scope when `i^2` is walked. The guard lives to
    // the end of the function, so keyword values see the names too.
    ScopeGuard scope(cx);
    for (std::size_t i = 0; i < positional.size(); ++i) {
        switch (b.slot_at(i).tag) {
            case SlotKind::Iterator:
            case SlotKind::PointWithKeyword:
            case SlotKind::Point:
                bind_point_name(*positional[i], cx.scope);
                break;
            case SlotKind::Variables:
            case SlotKind::VariableList:
            case SlotKind::Variable:
                collect_bound_symbols(*positional[i], cx.scope);
                break;
            default:
                break;
        }
    }

    // One entry per filled slot, which may be fewer than the arguments written. Its size is both
    // the next open slot for keywords and the base of the count check.
    ShortList<ArgShape, 8> shapes;
    for (std::size_t i = 0; i < positional.size(); ++i) {
        const Expr& arg = *positional[i];
        const auto tag = b.slot_at(i).tag;
        // A variable followed by an integer literal forms one unit: `f(g, x, 2)` gives two shapes,
        // one for `g` and a two-item list for `x, 2`. The extra `++i` skips the integer.
        if (tag == SlotKind::Variable && arg.kind() == ExprKind::Symbol && i + 1 < positional.size() &&
            positional[i + 1]->kind() == ExprKind::Integer) {
            if (auto r = lint_expression(cx, arg, true); stopped(r)) return r;
            if (auto r = lint_expression(cx, *positional[i + 1], true); stopped(r)) return r;
            shapes.push_back(ArgShape::list_of(2));
            ++i;
            continue;
        }
        // Taken apart here because `lint_expression` would return a scalar for a comparison. `x =
        // 1..10` becomes a list of three, the same as `{x, 1, 10}`, and `x = 0` a list of two that
        // a keyword may still complete.
        if (const Comparison* point = as_point(arg);
            point != nullptr && (tag == SlotKind::Iterator || tag == SlotKind::PointWithKeyword)) {
            if (auto r = lint_expression(cx, *point->first, false); stopped(r)) return r;
            const Expr& right = point->links.front().operand;
            if (const auto* range = right.as<Range>()) {
                if (auto r = lint_expression(cx, *range->from, false); stopped(r)) return r;
                if (auto r = lint_expression(cx, *range->to, false); stopped(r)) return r;
                shapes.push_back(ArgShape::list_of(3));
            } else {
                if (auto r = lint_expression(cx, right, false); stopped(r)) return r;
                shapes.push_back(ArgShape::list_of(2));
            }
            continue;
        }
        // A plain point stays a scalar. Its right side may be a bare function name, which the
        // general walk of a comparison would refuse.
        if (const Comparison* point = as_point(arg); point != nullptr && tag == SlotKind::Point) {
            if (auto r = lint_expression(cx, *point->first, false); stopped(r)) return r;
            if (auto r = lint_expression(cx, point->links.front().operand, true); stopped(r)) return r;
            shapes.push_back(ArgShape::scalar());
            continue;
        }
        auto r = lint_expression(cx, arg, true);
        if (stopped(r)) return r;
        shapes.push_back(std::get<ArgShape>(r));
    }

    std::size_t options = 0;
    bool skip_count = false;
    for (const KeywordArgument* k : keywords) {
        const std::string_view name = k->name.text;
        std::optional<std::size_t> slot;
        // The first slot that accepts the name wins; with none, the name must be an option keyword
        // or the call stops.
        for (std::size_t p = 0; p < b.slots.size(); ++p) {
            if (b.slots[p].takes_keyword(name)) {
                slot = p;
                break;
            }
        }
        if (slot) {
            const std::size_t p = *slot;
            if (b.slots[p].tag == SlotKind::PointWithKeyword) {
                // The keyword supplies the third item of a point already given as `x = a` or `{x,
                // a}`. A missing point, a plain `x` or one that already has three items stops
                // here.
                if (p >= shapes.size() || shapes[p] != ArgShape::list_of(2))
                    return stop_name(msg::invalid_iterator, k->name);
                if (auto r = lint_expression(cx, *k->value, true); stopped(r)) return r;
                // Marking the slot as a list of three leaves the count unchanged and makes a
                // second keyword for the same slot stop.
                shapes[p] = ArgShape::list_of(3);
            } else if (p < shapes.size()) {
                // A keyword may fill only the next open slot. With two shapes collected, one for
                // slot 1 repeats a given argument, one for slot 2 is accepted, and one for slot 3
                // leaves a gap; slots count from 0.
                return stop_name(msg::duplicate_keyword, k->name);
            } else if (p > shapes.size()) {
                return stop_name(msg::missing_argument, k->name);
            } else {
                auto r = lint_expression(cx, *k->value, true);
                if (stopped(r)) return r;
                shapes.push_back(std::get<ArgShape>(r));
            }
        } else if (const syntax::NameEntry* entry = syntax::entry_of(k->name);
                   entry != nullptr && entry->option_keyword) {
            if (auto r = lint_expression(cx, *k->value, true); stopped(r)) return r;
            // Options take no slot but do count: two shapes and one option make `n` = 3 below.
            ++options;
            // With this option present, the number of arguments isn't checked for this call.
            if (name == "assuming") skip_count = true;
        } else {
            return stop_name(msg::unknown_keyword, k->name);
        }
    }

    if (!skip_count) {
        if (const syntax::ArityRow* bounds = callee.builtin_arity) {
            // Both bounds are inclusive. An entry without an arity row skips the check.
            const std::uint64_t n = shapes.size() + options;
            if (n < bounds->least || n > bounds->most) {
                // The message uses the name of the overload for `n` arguments where there is one,
                // otherwise the canonical name.
                const BuiltinFunction* overload = syntax::lookup_builtin_overload(b.canonical, n);
                const std::string_view surface = overload != nullptr ? overload->name : b.canonical;
                auto [entry, forms] = usage_forms(surface, b.canonical, n, bounds->least, bounds->most);
                // Recorded rather than returned, so the walk goes on and several calls can be
                // reported in one pass. Arguments were walked earlier, so findings for inner calls
                // come before those for the outer one.
                cx.pending.push_back(stop(*entry, std::move(forms), start, end));
            }
        }
    }
    return kScalar;
}

// Checks only the form of a structural call; `lint_node` has already walked the arguments. Four
// names take any number, `bigfloat` needs three that pass `check_bigfloat`, and the three special
// floats need none. Every other combination ends in `arity_wrong`.
LintOutcome lint_literal_call(std::string_view s, Args args, std::uint64_t start, std::uint64_t end) {
    if (s == "add" || s == "mul" || s == "conjunction" || s == "disjunction") return kScalar;
    if (s == "bigfloat" && args.size() == 3) {
        if (const LintMessage* finding = check_bigfloat(args)) return stop(*finding, {}, start, end);
        return kScalar;
    }
    if (args.empty() && (s == "nan_float" || s == "inf_float" || s == "neg_inf_float")) return kScalar;
    return stop(msg::arity_wrong, {{"name", std::string(s)}}, start, end);
}

// Picks the wording from the allowed range and from whether one argument was given. For `n` = 1,
// bounds 2 to 2 give the "exactly" text, 2 to 3 "either" and 2 to 5 "range", each in its singular
// form.
std::pair<const LintMessage*, LintArgs> usage_forms(std::string_view surface, std::string_view canonical,
                                                    std::uint64_t n, std::uint64_t least, std::uint64_t most) {
    const bool one = n == 1;
    const LintMessage* entry = nullptr;
    bool with_max = true;
    // Must be tested first, so that the unbounded marker is never printed as a maximum.
    if (most == syntax::kUnbounded) {
        entry = one ? &msg::argument_count_at_least_one : &msg::argument_count_at_least_many;
        with_max = false;
    } else if (least == most) {
        entry = one ? &msg::argument_count_exactly_one : &msg::argument_count_exactly_many;
        with_max = false;
    } else if (most == least + 1) {
        entry = one ? &msg::argument_count_either_one : &msg::argument_count_either_many;
    } else {
        entry = one ? &msg::argument_count_range_one : &msg::argument_count_range_many;
    }
    LintArgs args;
    args.emplace_back("surface", std::string(surface));
    args.emplace_back("n", std::to_string(n));
    args.emplace_back("min", std::to_string(least));
    if (with_max) args.emplace_back("max", std::to_string(most));
    args.emplace_back("usage", syntax::usage_summary(canonical, least, most));
    std::string forms;
    for (const auto& line : syntax::usage_for_counts(canonical, least, most)) {
        // The separator goes before each line except the first, so the text has no trailing
        // newline.
        if (!forms.empty()) forms += '\n';
        forms += line;
    }
    args.emplace_back("usage.forms", std::move(forms));
    return {entry, std::move(args)};
}

// Appends the names of all symbols in `e`, looking into tuples and lists but no other nodes; raw
// names are skipped. `out` isn't cleared, so `lint_call` can pass the live scope and leave the
// removal to its guard.
void collect_bound_symbols(const Expr& e, std::vector<std::string>& out) {
    // Nested tuples and lists may be deep; walk them with a work list.
    std::vector<const Expr*> work{&e};
    while (!work.empty()) {
        const Expr* node = work.back();
        work.pop_back();
        const ExprList* items = nullptr;
        if (const auto* s = node->as<Symbol>()) {
            if (!s->name.raw) out.push_back(s->name.text);
        } else if (const auto* t = node->as<Tuple>()) {
            items = &t->items;
        } else if (const auto* l = node->as<List>()) {
            items = &l->items;
        }
        // The list is used as a stack, so pushing items in reverse makes them come off in written
        // order: `{x, (y, z)}` yields x, y, z.
        if (items != nullptr)
            for (auto it = items->rbegin(); it != items->rend(); ++it) work.push_back(&*it);
    }
}

// Offsets are 64-bit during the walk and narrowed only here, so a start of 5000000000 becomes
// 4294967295 rather than wrapping. `lint.entry` must not be null, and `lint` is taken by value so
// that its arguments can be moved on.
Diagnostic pending_diagnostic(Severity severity, PendingLint lint) {
    const Span span = saturating_span(lint.start, lint.end);
    return lint_diagnostic(severity, *lint.entry, std::move(lint.args), span.start, span.end);
}

}  // namespace tessarin::assist

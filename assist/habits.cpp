/*
 * Matches nodes of a parsed query against a few known shapes and turns each match into a
 * Diagnostic appended to the caller's vector. One path dispatches on the node kind (an index, a
 * call of limit or integrate, a product) and builds a rewritten call as the fix. The other
 * classifies the factors of a juxtaposition and reports runs of words, then single names that look
 * like a call without parentheses. Both cut their text from the query by the nodes' byte offsets,
 * so the tree has to come from the same text that is passed in. A rewrite whose slices cannot be
 * taken is dropped along with its finding.
 */
#include "assist/habits.hpp"

#include <algorithm>
#include <array>

#include "assist/names.hpp"
#include "assist/tree_walk.hpp"
#include "platform/lowercase.hpp"
#include "platform/utf8_text.hpp"
#include "syntax/builtins.hpp"
#include "syntax/usage.hpp"

namespace tessarin::assist {

using syntax::Expr;
using syntax::ExprKind;
using syntax::Identifier;
namespace node = syntax::node;

namespace {

// Counted in bytes, not characters, so the cut may have to move back to a character boundary. The
// ellipsis is added on top of this length.
constexpr std::size_t kExcerptBytes = 40;

/// The query text of `start..end`, when that is a slice on character boundaries.
std::optional<std::string_view> source(std::string_view text, std::uint64_t start, std::uint64_t end) {
    // The order of the tests matters: start <= end <= size is settled before either offset is used
    // to probe a boundary, so the subtraction below cannot wrap and substr cannot throw.
    if (start > end || end > text.size() || !platform::is_char_boundary(text, start) ||
        !platform::is_char_boundary(text, end))
        return std::nullopt;
    return text.substr(start, end - start);
}

// Fixes quote operands through this overload, so they keep the user's own spelling and spacing
// instead of a form printed from the tree.
std::optional<std::string_view> source(std::string_view text, const Expr& e) { return source(text, e.start, e.end); }

// Null for a raw name as well as for any other kind of node, so a name the user quoted never
// counts as a habit. The pointer refers into the tree and is valid only as long as the tree is.
const Identifier* plain_symbol(const Expr& e) {
    const auto* s = e.as<node::Symbol>();
    return s != nullptr && !s->name.raw ? &s->name : nullptr;
}

// The comparison is case-sensitive and a raw callee never matches, so `Limit(...)` does not pass
// for `limit`.
const Identifier* plain_call(const Expr& e, std::string_view name) {
    const auto* c = e.as<node::Call>();
    return c != nullptr && !c->callee.raw && c->callee.text == name ? &c->callee : nullptr;
}

// An argument of one of these kinds is more than a bare bound value, so the limit and integrate
// checks stay silent when they find it where they expect a point or a bound.
bool is_bound_form(const Expr& e) {
    const auto k = e.kind();
    return k == ExprKind::List || k == ExprKind::Range || k == ExprKind::Comparison || k == ExprKind::KeywordArgument;
}

/// A plain symbol that a user may take as a variable.
const Identifier* free_symbol(const Expr& e) {
    // A name with no table entry passes, and so does one whose entry is not reserved. A reserved
    // word in the variable's place therefore yields no finding.
    const Identifier* id = plain_symbol(e);
    if (id == nullptr) return nullptr;
    const syntax::NameEntry* entry = syntax::entry_of(*id);
    return entry == nullptr || !entry->reserved ? id : nullptr;
}

// Tree offsets have 64 bits and diagnostics hold 32, so the tree checks for habits narrow their
// spans here, by saturating.
void push_habit(std::vector<Diagnostic>& out, Severity severity, const LintMessage& key, LintArgs args,
                std::uint64_t start, std::uint64_t end, std::string replacement) {
    const Span span = saturating_span(start, end);
    out.push_back(habit_diagnostic(severity, key, std::move(args), span.start, span.end, std::move(replacement)));
}

// For `Sin[x]` the target is `Sin`, lower is "sin" and the text after the target is "[x]", which
// gives the fix "sin(x)". A name already in lower case returns early, so `a[1]` stays an ordinary
// index, and so does a name indexed with nothing.
void square_bracket_call(std::string_view text, const Expr& e, const node::Index& index, std::vector<Diagnostic>& out) {
    const Identifier* base = plain_symbol(*index.target);
    if (base == nullptr || index.indices.empty()) return;
    std::string lower = platform::lowercase(base->text);
    // Only a function: a keyword, constant or value word has no call form to offer.
    if (lower == base->text || syntax::lookup_builtin(lower) == nullptr) return;
    // The slice starts right after the name, so it may open with white space, which is trimmed
    // before the brackets are checked.
    const auto rest = source(text, index.target->end, e.end);
    if (!rest) return;
    const std::string_view brackets = platform::trim_white_space_start(*rest);
    // The size test comes first because front() and back() may not be called on an empty view.
    // Past this line, dropping one byte at each end leaves the indices exactly as written, commas
    // included.
    if (brackets.size() < 2 || brackets.front() != '[' || brackets.back() != ']') return;
    std::string replacement = lower + "(" + std::string(brackets.substr(1, brackets.size() - 2)) + ")";
    // lower is moved away in this call, so the replacement has to be built from it beforehand.
    push_habit(out, Severity::error, msg::square_bracket_call, {{"name", base->text}, {"lower", std::move(lower)}},
               e.start, e.end, std::move(replacement));
}

// Turns `limit(sin(x)/x, x, 0)` into "limit(sin(x)/x, x = 0)". The second argument must be usable
// as a variable and the third must be a bare value, otherwise the call is left alone.
void limit_point(std::string_view text, const Expr& e, const node::Call& call, std::vector<Diagnostic>& out) {
    const auto& args = call.args;
    if (args.size() < 3) return;
    const Identifier* variable = free_symbol(args[1]);
    if (variable == nullptr || is_bound_form(args[2])) return;
    // Arguments after the third may only be keyword arguments. A further positional one means the
    // call does not have the shape the rewrite assumes, so nothing is reported.
    if (!std::all_of(args.begin() + 3, args.end(), [](const Expr& a) { return a.kind() == ExprKind::KeywordArgument; }))
        return;
    const auto f = source(text, args[0]);
    const auto a = source(text, args[2]);
    if (!f || !a) return;
    std::string replacement = "limit(" + std::string(*f) + ", " + std::string(variable->text) + " = " + std::string(*a);
    // Keyword arguments are carried over as written, so `direction = right` survives the fix. If
    // one of them cannot be sliced the whole finding is given up, since a fix without it would
    // change the meaning.
    for (std::size_t i = 3; i < args.size(); ++i) {
        const auto k = source(text, args[i]);
        if (!k) return;
        replacement += ", " + std::string(*k);
    }
    push_habit(out, Severity::error, msg::limit_point, {}, e.start, e.end, replacement + ")");
}

// Turns `integrate(x^2, x, 0, 1)` into "integrate(x^2, x = 0..1)". Exactly four arguments are
// required, and a third or fourth that already has the form of a bound ends the check.
void integrate_bounds(std::string_view text, const Expr& e, const node::Call& call, std::vector<Diagnostic>& out) {
    const auto& args = call.args;
    if (args.size() != 4) return;
    const Identifier* variable = free_symbol(args[1]);
    if (variable == nullptr || is_bound_form(args[2]) || is_bound_form(args[3])) return;
    const auto f = source(text, args[0]);
    const auto a = source(text, args[2]);
    const auto b = source(text, args[3]);
    if (!f || !a || !b) return;
    // When both bounds are free names, as in `integrate(f, x, a, b)`, the call also has a meaning
    // as integration over three variables, so it gets only a warning with its own message. With a
    // number among them, as in `0, b`, it is an error.
    const bool names = free_symbol(args[2]) != nullptr && free_symbol(args[3]) != nullptr;
    push_habit(out, names ? Severity::warning : Severity::error,
               names ? msg::integrate_bounds_names : msg::integrate_bounds, {}, e.start, e.end,
               "integrate(" + std::string(*f) + ", " + std::string(variable->text) + " = " + std::string(*a) + ".." +
                   std::string(*b) + ")");
}

/// `d` and one more character, that character.
std::optional<std::string_view> single_after_d(std::string_view name) {
    // The rest is counted in characters, not bytes, so a `d` followed by one multi-byte letter
    // also matches. "dx" gives "x", while "d" and "diff" give nothing.
    if (!name.starts_with('d') || name.size() < 2 || platform::count_chars(name.substr(1)) != 1) return std::nullopt;
    return name.substr(1);
}

// Looks at each neighbouring pair of factors and knows three shapes. `dy/dx`, two names, becomes
// "diff(y, x)"; `d/dx(f)`, where the divisor is a call, and `d/dx f`, where it is a juxtaposition,
// both become "diff(f, x)".
void derivative_notation(std::string_view text, const node::Product& product, std::vector<Diagnostic>& out) {
    const auto& factors = product.factors;
    // Written as k + 1 < size() because size() - 1 would wrap for an empty product.
    for (std::size_t k = 0; k + 1 < factors.size(); ++k) {
        const Expr& left = factors[k].operand;
        const Expr& right = factors[k + 1].operand;
        const Identifier* n = plain_symbol(left);
        // A factor's operator is the one that joins it to the factor before it, so the quotient
        // test reads the right-hand factor. In `a*d/dx(f)` the pair `a`, `d` is skipped and the
        // pair `d`, `dx(f)` matches.
        if (factors[k + 1].op != syntax::ProductOp::Divide || n == nullptr) continue;

        Severity severity = Severity::error;
        std::string replacement;
        // Two plain names may be a real quotient of the user's own variables, hence the warning
        // instead of an error. A bare `d/dx` falls out here, because "d" has no letter after it
        // and there is nothing to differentiate.
        if (const Identifier* d = plain_symbol(right)) {
            const auto u = single_after_d(n->text);
            const auto v = single_after_d(d->text);
            if (!u || !v) continue;
            severity = Severity::warning;
            replacement = "diff(" + std::string(*u) + ", " + std::string(*v) + ")";
        } else if (n->text != "d") {
            continue;
        } else if (const auto* call = right.as<node::Call>()) {
            // The variable may be longer than one character here, unlike in the two-name shape:
            // `d/dtheta(f)` becomes "diff(f, theta)".
            if (call->callee.raw || call->args.size() != 1 || call->callee.text.size() < 2 ||
                !call->callee.text.starts_with('d'))
                continue;
            const auto f = source(text, call->args.front());
            if (!f) continue;
            replacement = "diff(" + std::string(*f) + ", " + std::string(call->callee.text.substr(1)) + ")";
        } else if (const auto* j = right.as<node::Juxtaposition>()) {
            if (j->factors.size() < 2) continue;
            const Identifier* first = plain_symbol(j->factors.front());
            if (first == nullptr || first->text.size() < 2 || !first->text.starts_with('d')) continue;
            // The function is everything from the second factor to the last, taken as one slice so
            // that the spacing between the factors is kept.
            const auto f = source(text, j->factors[1].start, j->factors.back().end);
            if (!f) continue;
            replacement = "diff(" + std::string(*f) + ", " + std::string(first->text.substr(1)) + ")";
        } else {
            continue;
        }
        const std::uint64_t start = std::min(left.start, right.start);
        const std::uint64_t end = std::max(left.end, right.end);
        // The slice only serves to quote the input, so a failed one falls back to a fixed text and
        // the finding is still reported.
        const auto quoted = source(text, start, end);
        push_habit(out, severity, msg::derivative_notation, {{"text", std::string(quoted.value_or("d/dx"))}}, start,
                   end, std::move(replacement));
    }
}

// True for a name that nothing gives a meaning to. A table entry alone does not settle it: one
// that is neither reserved, a built-in, a foreign alias nor an option keyword still counts as
// unrecognised.
bool unrecognised(const Identifier& id, const NameSet& names_in_use) {
    if (const syntax::NameEntry* entry = syntax::entry_of(id);
        entry != nullptr &&
        (entry->reserved || entry->builtin != nullptr || !entry->foreign_canonical.empty() || entry->option_keyword))
        return false;
    return !is_greek_letter_name(id.text) && !names_in_use.contains(id.text.view());
}

// Word adds to the count that makes a run prose, Letter only keeps a run going, and Other ends it.
enum class WordClass { Word, Letter, Other };

WordClass classify(const Expr& e, const NameSet& names_in_use) {
    const Identifier* id = plain_symbol(e);
    if (id == nullptr || !unrecognised(*id, names_in_use)) return WordClass::Other;
    const std::string_view name = id->text;
    if (platform::count_chars(name) == 1) return WordClass::Letter;
    // Only ASCII letters make a word. A longer name with a digit or an underscore, such as `x1`,
    // is Other and breaks a run.
    const bool letters =
        std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    return letters ? WordClass::Word : WordClass::Other;
}

/// What a word written before its argument most likely meant as a call.
std::optional<std::string> call_text(std::string_view name) {
    // These spellings are tested first, because the lower-case test further down would reject
    // `lim` and `int`.
    if (name == "lim" || name == "Lim") return std::string("limit(f, x = a)");
    if (name == "int" || name == "Int") return std::string("integrate(f, x)");
    if (name.size() < 2) return std::nullopt;
    const std::string lower = platform::lowercase(name);
    if (lower == name) return std::nullopt;
    // Without an alias this view points into lower, which therefore has to stay alive and
    // unchanged until the lookup is done.
    const std::string_view canonical = syntax::foreign_alias(lower).value_or(lower);
    const syntax::BuiltinFunction* b = syntax::lookup_builtin(canonical);
    if (b == nullptr) return std::nullopt;
    // Prefers the first usage line that fits the function's argument counts, and falls back to the
    // name followed by "(...)" when there is none.
    if (const auto bounds = syntax::arity_bounds(b->canonical)) {
        const auto lines = syntax::usage_for_counts(b->canonical, bounds->least, bounds->most);
        if (!lines.empty()) return lines.front();
    }
    return std::string(b->name) + "(...)";
}

}  // namespace

// Works in two passes over the factors. If none of its names is known, `find the root x` is
// classed Word, Word, Word, Letter and reported once as a single run, while `a b c` has no words
// and passes.
void lint_reads_as_words_at(std::string_view text, const node::Juxtaposition& j, const NameSet& names_in_use,
                            std::vector<Diagnostic>& out) {
    const auto& elements = j.factors;
    std::vector<WordClass> classes;
    classes.reserve(elements.size());
    for (const Expr& e : elements) classes.push_back(classify(e, names_in_use));
    std::vector<bool> covered(elements.size(), false);

    for (std::size_t i = 0; i < elements.size();) {
        if (classes[i] == WordClass::Other) {
            ++i;
            continue;
        }
        std::size_t end = i;
        std::size_t words = 0;
        for (; end < elements.size() && classes[end] != WordClass::Other; ++end)
            if (classes[end] == WordClass::Word) ++words;
        if (words >= 2) {
            // Marks the whole run, letters included, so that the second pass does not report one
            // of its names again.
            std::fill(covered.begin() + static_cast<std::ptrdiff_t>(i),
                      covered.begin() + static_cast<std::ptrdiff_t>(end), true);
            const Span span = saturating_span(elements[i].start, elements[end - 1].end);
            out.push_back(lint_diagnostic(Severity::error, msg::reads_as_words,
                                          {{"text", word_excerpt(text, elements[i].start, elements[end - 1].end)}},
                                          span.start, span.end));
        }
        i = end;
    }

    // The last factor is left out, since nothing follows it that could be its argument.
    for (std::size_t i = 0; i + 1 < elements.size(); ++i) {
        const Identifier* id = plain_symbol(elements[i]);
        if (covered[i] || id == nullptr || !unrecognised(*id, names_in_use)) continue;
        auto call = call_text(id->text);
        if (!call) continue;
        // The span reaches to the last factor, because everything after the name is taken as its
        // intended argument.
        const Span span = saturating_span(elements[i].start, elements.back().end);
        out.push_back(lint_diagnostic(
            Severity::error, msg::reads_as_words_call,
            {{"text", word_excerpt(text, elements[i].start, elements.back().end)}, {"call", std::move(*call)}},
            span.start, span.end));
    }
}

namespace {

// The size has to match the list: a larger one would compile and leave empty views at the end,
// which would match an empty name.
constexpr std::array<std::string_view, 54> kGreekLetterNames = {
    "alpha",    "beta",    "gamma",   "delta", "epsilon", "varepsilon", "zeta",  "eta",    "theta", "vartheta", "iota",
    "kappa",    "lambda",  "mu",      "nu",    "xi",      "omicron",    "pi",    "varpi",  "rho",   "varrho",   "sigma",
    "varsigma", "tau",     "upsilon", "phi",   "varphi",  "chi",        "psi",   "omega",  "Alpha", "Beta",     "Gamma",
    "Delta",    "Epsilon", "Zeta",    "Eta",   "Theta",   "Iota",       "Kappa", "Lambda", "Mu",    "Nu",       "Xi",
    "Omicron",  "Pi",      "Rho",     "Sigma", "Tau",     "Upsilon",    "Phi",   "Chi",    "Psi",   "Omega",
};

}  // namespace

Diagnostic diagnostic_with_fix(Severity severity, const LintMessage& key, LintArgs args, std::uint32_t start,
                               std::uint32_t end, const LintMessage& fix_key, LintArgs fix_args,
                               std::string replacement) {
    Diagnostic d = lint_diagnostic(severity, key, std::move(args), start, end);
    d.fixes.push_back(make_fix(fix_key, std::move(fix_args), start, end, std::move(replacement)));
    return d;
}

Diagnostic habit_diagnostic(Severity severity, const LintMessage& key, LintArgs args, std::uint32_t start,
                            std::uint32_t end, std::string replacement) {
    // Copies the replacement for the title before the call below moves it into the fix.
    LintArgs fix_args{{"text", replacement}};
    return diagnostic_with_fix(severity, key, std::move(args), start, end, msg::fix_use, std::move(fix_args),
                               std::move(replacement));
}

// At most one check runs per node, chosen by its kind. `call` stays in scope in the later
// branches, where it may be null, so the integrate branch has to test it again.
void lint_habits_at(std::string_view text, const Expr& e, std::vector<Diagnostic>& out) {
    if (const auto* index = e.as<node::Index>()) {
        square_bracket_call(text, e, *index, out);
    } else if (const auto* call = e.as<node::Call>(); call != nullptr && plain_call(e, "limit")) {
        limit_point(text, e, *call, out);
    } else if (call != nullptr && plain_call(e, "integrate")) {
        integrate_bounds(text, e, *call, out);
    } else if (const auto* product = e.as<node::Product>()) {
        derivative_notation(text, *product, out);
    }
}

void lint_habits(std::string_view text, const Expr& root, std::vector<Diagnostic>& out) {
    visit_preorder(root, [&](const Expr& e) {
        lint_habits_at(text, e, out);
        return true;
    });
}

std::optional<Diagnostic> lint_capitalized_name(std::string_view name, const syntax::Token& token) {
    std::string lower = platform::lowercase(name);
    // Only a function: `If(...)` or `True(1)` has no lower-case call to offer.
    if (lower == name || syntax::lookup_builtin(lower) == nullptr) return std::nullopt;
    const Span span = saturating_span(token.start, token.end);
    // The fix needs its own copy, because lower is moved into the message arguments below.
    std::string replacement = lower;
    return habit_diagnostic(Severity::warning, msg::capitalized_function,
                            {{"name", std::string(name)}, {"lower", std::move(lower)}}, span.start, span.end,
                            std::move(replacement));
}

void lint_reads_as_words(std::string_view text, const Expr& root, const NameSet& names_in_use,
                         std::vector<Diagnostic>& out) {
    visit_preorder(root, [&](const Expr& e) {
        if (const auto* j = e.as<node::Juxtaposition>()) lint_reads_as_words_at(text, *j, names_in_use, out);
        return true;
    });
}

std::string word_excerpt(std::string_view text, std::uint64_t start, std::uint64_t end) {
    const auto span = source(text, start, end);
    if (!span) return {};
    if (span->size() <= kExcerptBytes) return std::string(*span);
    // Steps back to the start of a character, so one that straddles byte 40 is dropped whole.
    std::size_t cut = kExcerptBytes;
    while (cut > 0 && !platform::is_char_boundary(*span, cut)) --cut;
    // Only the kept part is searched, so a word that ends exactly at the cut is dropped too, as
    // the space after it lies outside. With no space, or only a leading one, the text is cut
    // inside the word.
    const std::size_t space = span->substr(0, cut).rfind(' ');
    if (space != std::string_view::npos && space != 0) cut = space;
    return std::string(platform::trim_white_space_end(span->substr(0, cut))) + " \u2026";
}

bool is_greek_letter_name(std::string_view name) {
    return std::find(kGreekLetterNames.begin(), kGreekLetterNames.end(), name) != kGreekLetterNames.end();
}

}  // namespace tessarin::assist

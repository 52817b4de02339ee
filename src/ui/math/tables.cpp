/*
 * Lookups over fixed data that the expression layout calls while it places nodes and words. Nodes
 * are judged by their kind, and by the callee's name for a call; names are compared byte for byte,
 * so case counts. Nothing is kept between calls, and the views handed out point at string
 * literals, so they stay valid for the whole run.
 */
#include "src/ui/math/tables.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

namespace tessarin::ui::math {

namespace {

using syntax::ExprKind;

/// Calls that read as big operators and bind like a sum.
bool binds_like_sum(const syntax::node::Call& call) {
    static constexpr std::string_view kNames[] = {"sum",   "product",     "integrate",      "diff",
                                                  "limit", "numeric_sum", "numeric_product"};
    // A callee marked raw does not match whatever its text is, so a raw call spelled sum binds at
    // 5 while a plain sum(...) binds at 1.
    return !call.callee.raw && std::ranges::find(kNames, call.callee.text.view()) != std::end(kNames);
}

}  // namespace

int precedence(const syntax::Expr& e) {
    // There is no default case, so a compiler that warns about unhandled enumerators points at a
    // new kind; until it is listed, the return after the switch gives it 0.
    switch (e.kind()) {
        case ExprKind::Integer:
        case ExprKind::Decimal:
        case ExprKind::BigNumber:
        case ExprKind::String:
        case ExprKind::Symbol:
        case ExprKind::Tuple:
        case ExprKind::Sequence:
        case ExprKind::List:
        case ExprKind::Record:
        case ExprKind::PrimedCall:
        case ExprKind::Apply:
        case ExprKind::MethodCall:
        case ExprKind::Index:
            return 5;
        case ExprKind::Call:
            return binds_like_sum(*e.as<syntax::node::Call>()) ? 1 : 5;
        case ExprKind::Factorial:
        case ExprKind::Prime:
        case ExprKind::Radical:
        case ExprKind::Power:
            return 4;
        case ExprKind::Negate:
        case ExprKind::Not:
            return 3;
        case ExprKind::Juxtaposition:
        case ExprKind::Product:
            return 2;
        case ExprKind::Sum:
            return 1;
        case ExprKind::Range:
        case ExprKind::Comparison:
        case ExprKind::And:
        case ExprKind::Or:
        case ExprKind::Rule:
        case ExprKind::Lambda:
        case ExprKind::Definition:
        case ExprKind::If:
        case ExprKind::Otherwise:
        case ExprKind::KeywordArgument:
            return 0;
    }
    return 0;
}

std::optional<std::string_view> greek_symbol(std::string_view name) noexcept {
    // The size is written out: a letter added without raising 33 fails to compile, and a size
    // larger than the list leaves empty pairs at the end, which would match an empty name.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 33> kLetters{{
        {"alpha", "α"},   {"beta", "β"},  {"gamma", "γ"},  {"delta", "δ"}, {"epsilon", "ε"}, {"zeta", "ζ"},
        {"eta", "η"},     {"theta", "θ"}, {"iota", "ι"},   {"kappa", "κ"}, {"lambda", "λ"},  {"mu", "μ"},
        {"nu", "ν"},      {"xi", "ξ"},    {"pi", "π"},     {"rho", "ρ"},   {"sigma", "σ"},   {"tau", "τ"},
        {"upsilon", "υ"}, {"phi", "φ"},   {"chi", "χ"},    {"psi", "ψ"},   {"omega", "ω"},   {"Gamma", "Γ"},
        {"Delta", "Δ"},   {"Theta", "Θ"}, {"Lambda", "Λ"}, {"Xi", "Ξ"},    {"Pi", "Π"},      {"Sigma", "Σ"},
        {"Phi", "Φ"},     {"Psi", "Ψ"},   {"Omega", "Ω"},
    }};
    for (const auto& [word, letter] : kLetters) {
        if (word == name) return letter;
    }
    return std::nullopt;
}

bool bare_function(std::string_view name) noexcept {
    static constexpr std::string_view kNames[] = {"ln",  "sin",  "cos",  "tan",  "cot", "sec",
                                                  "csc", "sinh", "cosh", "tanh", "coth"};
    return std::ranges::find(kNames, name) != std::end(kNames);
}

SpanClass word_class(std::string_view word) {
    const auto spans = assist::highlight_classes(word);
    // Emptiness is tested first because `front()` needs an element.
    if (spans.empty() || spans.front().token_class == assist::TokenClass::Name) return std::nullopt;
    return spans.front().token_class;
}

}  // namespace tessarin::ui::math

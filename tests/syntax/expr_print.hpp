/*
 * Turns a syntax tree into one string by recursion: show tries the node types in turn, and the
 * first match builds the text out of its children's texts. Child lists go through show_list, which
 * calls show again for each item, and names go through ident. Source offsets are not printed, so
 * trees that differ only in position give the same string. The recursion goes as deep as the tree,
 * so stack use grows with its depth.
 */
#pragma once

// A compact S-expression form of syntax trees, so tests can state whole trees
// in one line: `(sum 1 -(product x y))`.

#include <string>

#include "syntax/expr.hpp"

namespace tessarin::syntax::testing {

// Backquotes keep a raw identifier apart from a plain one with the same text; the text itself is
// copied without escaping.
inline std::string ident(const Identifier& id) { return id.raw ? "`" + id.text + "`" : std::string(id.text); }

inline std::string show(const Expr& e);

// The space goes before each item, so callers write a head with no trailing space and an empty
// list adds nothing: `(tuple 1 2)`, but `(tuple)`.
inline std::string show_list(const ExprList& items) {
    std::string out;
    for (const auto& x : items) out += " " + show(x);
    return out;
}

inline std::string show(const Expr& e) {
    using namespace node;
    if (auto* n = e.as<Integer>()) return n->text;
    if (auto* n = e.as<Decimal>()) return n->text;
    // The prefix tells this node from a Decimal with the same digits. The precision is added only
    // when present, as in `big:1.5@53`.
    if (auto* n = e.as<BigNumber>())
        return "big:" + n->digits + (n->precision ? "@" + std::to_string(*n->precision) : "");
    if (auto* n = e.as<String>()) return "\"" + n->text + "\"";
    if (auto* n = e.as<Symbol>()) return ident(n->name);
    if (auto* n = e.as<Tuple>()) return "(tuple" + show_list(n->items) + ")";
    if (auto* n = e.as<Sequence>()) return "(seq" + show_list(n->items) + ")";
    if (auto* n = e.as<List>()) return "(list" + show_list(n->items) + ")";
    if (auto* n = e.as<Record>()) {
        std::string out = "(record";
        for (const auto& entry : n->entries) out += " " + entry.key + ":" + show(entry.value);
        return out + ")";
    }
    if (auto* n = e.as<Call>()) return "(call " + ident(n->callee) + show_list(n->args) + ")";
    // The word `args` separates a missing argument list from an empty one: `(primed1 f)` against
    // `(primed1 f args)`.
    if (auto* n = e.as<PrimedCall>())
        return "(primed" + std::to_string(n->primes) + " " + ident(n->callee) +
               (n->args ? " args" + show_list(*n->args) : std::string{}) + ")";
    if (auto* n = e.as<Apply>()) return "(apply " + show(*n->function) + show_list(n->args) + ")";
    if (auto* n = e.as<MethodCall>())
        return "(method " + show(*n->receiver) + " ." + ident(n->method) + show_list(n->args) + ")";
    if (auto* n = e.as<Index>()) return "(index " + show(*n->target) + show_list(n->indices) + ")";
    if (auto* n = e.as<Factorial>()) return std::string(n->is_double ? "(fact2 " : "(fact ") + show(*n->operand) + ")";
    if (auto* n = e.as<Prime>()) return "(prime" + std::to_string(n->primes) + " " + show(*n->operand) + ")";
    if (auto* n = e.as<Negate>()) return "(neg " + show(*n->operand) + ")";
    if (auto* n = e.as<Not>()) return "(not " + show(*n->operand) + ")";
    if (auto* n = e.as<Radical>()) return "(sqrt " + show(*n->operand) + ")";
    if (auto* n = e.as<Power>()) return "(pow " + show(*n->base) + " " + show(*n->exponent) + ")";
    if (auto* n = e.as<Juxtaposition>()) return "(jux" + show_list(n->factors) + ")";
    if (auto* n = e.as<Product>()) {
        std::string out = "(product";
        for (std::size_t k = 0; k < n->factors.size(); ++k) {
            const auto op = n->factors[k].op;
            // The operator stored with the first factor is not printed. Three factors can read
            // `(product 2 * x / y)`.
            out += k == 0 ? " " : op == ProductOp::Times ? " * " : op == ProductOp::Divide ? " / " : " % ";
            out += show(n->factors[k].operand);
        }
        return out + ")";
    }
    if (auto* n = e.as<Sum>()) {
        std::string out = "(sum";
        for (std::size_t k = 0; k < n->terms.size(); ++k) {
            // As with products, the first term prints bare, whatever its negative flag holds;
            // later terms show it as `-` or `+`.
            out += k == 0 ? " " : n->terms[k].negative ? " - " : " + ";
            out += show(n->terms[k].operand);
        }
        return out + ")";
    }
    if (auto* n = e.as<Range>()) return "(range " + show(*n->from) + " " + show(*n->to) + ")";
    if (auto* n = e.as<Comparison>()) {
        // Indexed by the numeric value of the operator, so the entries must stay in the enum's
        // order, and a new operator needs an entry here.
        static const char* ops[] = {"=", "!=", "<", "<=", ">", ">=", "in", ":"};
        std::string out = "(cmp " + show(*n->first);
        for (const auto& l : n->links) out += std::string(" ") + ops[static_cast<int>(l.op)] + " " + show(l.operand);
        return out + ")";
    }
    if (auto* n = e.as<And>()) return "(and" + show_list(n->operands) + ")";
    if (auto* n = e.as<Or>()) return "(or" + show_list(n->operands) + ")";
    if (auto* n = e.as<Rule>()) return "(rule " + show(*n->lhs) + " " + show(*n->rhs) + ")";
    if (auto* n = e.as<Lambda>()) {
        std::string out = "(lambda [";
        for (std::size_t k = 0; k < n->params.size(); ++k) out += (k ? " " : "") + ident(n->params[k]);
        return out + "] " + show(*n->body) + ")";
    }
    if (auto* n = e.as<Definition>()) return "(def " + show(*n->lhs) + " " + show(*n->rhs) + ")";
    if (auto* n = e.as<If>()) return "(if " + show(*n->value) + " " + show(*n->condition) + ")";
    if (auto* n = e.as<Otherwise>()) return "(otherwise " + show(*n->value) + ")";
    if (auto* n = e.as<KeywordArgument>()) return "(kw " + ident(n->name) + " " + show(*n->value) + ")";
    // Reached when no branch matched; a new node type prints like this until it gets a branch
    // above.
    return "?";
}

}  // namespace tessarin::syntax::testing

// Lexes and parses arbitrary bytes on the checker's large stack, then checks
// the trees' invariants: spans nest inside their parents and the text, flat
// nodes hold two or more operands, `in` and `:` never chain.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "syntax/parser.hpp"
#include "tests/fuzz/big_stack_driver.hpp"

using namespace tessarin::syntax;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void check_tree(const Expr& e, std::uint64_t lo, std::uint64_t hi) {
    check(lo <= e.start && e.start <= e.end && e.end <= hi);
    if (auto* n = e.as<node::Juxtaposition>()) check(n->factors.size() >= 2);
    if (auto* n = e.as<node::Product>()) check(n->factors.size() >= 2 && n->factors[0].op == ProductOp::Times);
    if (auto* n = e.as<node::Sum>()) check(n->terms.size() >= 2 && !n->terms[0].negative);
    if (auto* n = e.as<node::And>()) check(n->operands.size() >= 2);
    if (auto* n = e.as<node::Or>()) check(n->operands.size() >= 2);
    if (auto* n = e.as<node::Comparison>()) {
        for (const auto& l : n->links)
            if (l.op == ComparisonOp::In || l.op == ComparisonOp::Colon) check(n->links.size() == 1);
    }
    if (auto* n = e.as<node::Apply>()) {
        const auto* t = n->function->as<node::Tuple>();
        check(t != nullptr && t->items.size() == 1 && t->items[0].kind() == ExprKind::Lambda);
    }
    for (const Expr* c : expr_children(e)) check_tree(*c, e.start, e.end);
}

int parse_one(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = parse_query(text);
    if (result) {
        for (const Expr& statement : *result) check_tree(statement, 0, size);
    } else {
        const ParseDiagnostic& d = result.error();
        check(d.start <= d.end && d.end <= size && !d.message.empty());
    }
    // tokenize_checked reports a depth problem only where parsing would too.
    if (auto deep = tokenize_checked(text)) check(!result && result.error().code == deep->code);
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return fuzz::run_on_big_stack(argc, argv, parse_one); }

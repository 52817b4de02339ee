#include "syntax/builtins_tree.hpp"

#include <algorithm>

#include "syntax/builtins.hpp"

namespace tessarin::syntax {
namespace {

// Walks use an explicit stack, so a tree of any depth is safe to ask about.
template <class Visit>
void walk_preorder(const Expr& tree, Visit&& visit) {
    std::vector<const Expr*> stack{&tree};
    while (!stack.empty()) {
        const Expr* e = stack.back();
        stack.pop_back();
        if (!visit(*e)) return;
        const std::size_t mark = stack.size();
        for_each_child(*e, [&](const Expr& child) { stack.push_back(&child); });
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    }
}

// The name of a call of pi, e or i that could be the user's own function, else empty.
std::string_view called_constant(const Expr& e) {
    const Identifier* name = nullptr;
    if (const auto* call = e.as<node::Call>()) {
        name = &call->callee;
    } else if (const auto* primed = e.as<node::PrimedCall>()) {
        if (primed->args) name = &primed->callee;
    } else if (const auto* method = e.as<node::MethodCall>()) {
        name = &method->method;
    }
    if (!name || name->raw) return {};
    const NameEntry* entry = entry_of(*name);
    const auto constant = entry != nullptr ? entry->constant : std::nullopt;
    if (!constant ||
        (*constant != BuiltinConstant::Pi && *constant != BuiltinConstant::E && *constant != BuiltinConstant::I)) {
        return {};
    }
    return constant_name(*constant);
}

}  // namespace

bool has_free_symbol(const Expr& tree) {
    bool found = false;
    walk_preorder(tree, [&](const Expr& e) {
        if (const auto* symbol = e.as<node::Symbol>()) {
            const NameEntry* entry = entry_of(symbol->name);
            found = symbol->name.raw || entry == nullptr || !entry->reserved;
        }
        return !found;
    });
    return found;
}

void collect_constants_called(const Expr& tree, std::vector<std::string_view>& out) {
    walk_preorder(tree, [&](const Expr& e) {
        const std::string_view name = called_constant(e);
        if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) {
            // Arguments of a call, or receiver and arguments of a method call: the
            // node's children are exactly these.
            const std::vector<const Expr*> operands = expr_children(e);
            if (std::any_of(operands.begin(), operands.end(), [](const Expr* a) { return has_free_symbol(*a); })) {
                out.push_back(name);
            }
        }
        return true;
    });
}

}  // namespace tessarin::syntax

#include "assist/check.hpp"

#include <algorithm>

#include "syntax/big_stack.hpp"

namespace tessarin::assist {

bool CheckReport::ok() const {
    return std::none_of(diagnostics.begin(), diagnostics.end(),
                        [](const Diagnostic& d) { return d.severity == Severity::error; });
}

CheckReport check_query(std::string_view) { return {}; }

std::expected<CheckReport, std::error_code> check_query_on_big_stack(std::string_view text) {
    return syntax::call_with_stack(syntax::kParserStackBytes, [text] { return check_query(text); });
}

bool is_plain_expression(const syntax::Expr&) { return true; }

void collect_unknown_names(const syntax::Expr&, std::vector<std::string>&) {}

void collect_used_names(const syntax::Expr&, std::unordered_set<std::string>&) {}

}  // namespace tessarin::assist

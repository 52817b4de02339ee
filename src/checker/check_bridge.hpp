#pragma once
// The local checker for the commands that send queries: run on a thread of
// its own, a local syntax error made the very error the service would give,
// and the same report for a syntax error that comes back from the service.

#include <expected>
#include <string_view>
#include <vector>

#include "assist/check.hpp"
#include "protocol/wire_diagnostic.hpp"
#include "src/base/error.hpp"
#include "src/checker/syntax_report.hpp"

namespace tessarin::checker {

/// The checker thread's name.
inline constexpr char CHECKER_THREAD_NAME[] = "tessarin-check";

/// Whether `text` is long enough, or has brackets enough, to nest deeper
/// than the caller's stack may hold while it is checked.
bool may_nest_deep(std::string_view text);

/// `check_query` on the caller's stack, or, when the text `may_nest_deep`, on
/// the thread "tessarin-check" with a 64 MiB stack, waited for.
/// "errors-checker-start" when that thread cannot be made,
/// "errors-checker-failed" when the checker itself fails (its crash report
/// written to stderr); both exit 1.
std::expected<assist::CheckReport, CliError> run_checker(std::string_view text);

/// The findings of `text` when none is an error (a misspelt built-in with a
/// fix is one, unless `allow_unknown`); otherwise the syntax error the
/// service would give, with every finding in `details.diagnostics` and the
/// check report.
std::expected<std::vector<protocol::Diagnostic>, CliError> diagnostics(std::string_view text, bool allow_unknown);

/// `{"diagnostics": [...]}`, each finding written with its members at their
/// defaults left out.
protocol::AnyValue diagnostics_details(const std::vector<protocol::Diagnostic>& findings);

}  // namespace tessarin::checker

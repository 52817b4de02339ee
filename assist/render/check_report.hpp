#pragma once

// Findings of the local checker (or of the service's syntax check) and step
// check verdicts as plain text: lines joined by "\n", none after the last.
// Texts that come from the service are made terminal-safe here, and so is
// the query wherever a line quotes it (its excerpt, a fixed query): it may be
// an agent's or a pasted one. Spans keep counting the query as it is.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assist/check.hpp"
#include "assist/lint_diagnostic.hpp"
#include "protocol/effort.hpp"
#include "protocol/step_check.hpp"

namespace tessarin::assist {

/// One block per finding: "error: message [code]", an excerpt of `query`
/// with the span marked by carets, "hint: ..." and one "fix: title: fixed
/// query" per fix. With `skip_first_error_header` the first error's header
/// line is left out (the caller shows its message as the run's error).
/// Spans past the text are clamped; a span that cuts a character loses its
/// excerpt. The empty list gives the empty text.
std::string render_check_report(std::string_view query, std::span<const Diagnostic> diagnostics,
                                bool skip_first_error_header);

/// What `check` prints: "ok", "ok (2 warnings)" or "invalid (1 error)",
/// then the report when there are findings.
std::string render_check_summary(std::string_view query, const CheckReport& report);

/// Turns the findings about a mistyped function name that have a suggested
/// fix into errors whose hint tells how to send the query anyway.
void render_unknown_function_hint(std::span<Diagnostic> diagnostics);

/// The sentence that says whether the written line is a line of the derivation.
std::string step_check_verdict(const protocol::StepCheckResponse& response);

/// What `check-step` prints: the verdict, the method and matched line, then
/// (unless `quiet`) the result word, the evidence, the cost and notes.
std::string render_step_check(const protocol::StepCheckResponse& response,
                              std::optional<protocol::StepCheckDepth> depth, bool quiet);

}  // namespace tessarin::assist

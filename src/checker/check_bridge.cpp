#include "src/checker/check_bridge.hpp"

#include <algorithm>
#include <exception>
#include <optional>

#include <pthread.h>

#include "assist/render/check_report.hpp"
#include "protocol/codec.hpp"
#include "protocol/error.hpp"
#include "src/api/errors.hpp"
#include "src/base/crash.hpp"
#include "l10n/render.hpp"
#include "syntax/big_stack.hpp"

namespace tessarin::checker {

// Parsing and the walks over the trees take about 11 KiB of stack for each
// level of brackets and under 1 KiB for each byte of any other nesting (a
// prefix, a power, a rule); a check takes some 40 KiB besides. So a text
// within both bounds needs under half a MiB, which any thread's stack has
// (glibc gives 2 MiB at the least unless the stack limit is set lower), and
// spares the check a thread and the mapping of a 64 MiB stack, which cost
// it ten to fifty times what a typical check takes.
constexpr std::size_t kShallowBytes = 256;
constexpr std::size_t kShallowBrackets = 16;

bool may_nest_deep(std::string_view text) {
    if (text.size() > kShallowBytes) return true;
    // Every opening bracket counts, closed or not and quoted or not: never fewer than the depth.
    const auto brackets =
        std::count_if(text.begin(), text.end(), [](char c) { return c == '(' || c == '[' || c == '{'; });
    return static_cast<std::size_t>(brackets) > kShallowBrackets;
}

std::expected<assist::CheckReport, CliError> run_checker(std::string_view text) {
    std::optional<assist::CheckReport> report;
    try {
        if (!may_nest_deep(text)) {
            report = assist::check_query(text);
        } else {
            // This thread maps in the pages of the check's tokens and nodes
            // while the check runs.
            assist::CheckStorage storage(text);
            auto ran = syntax::run_with_stack(
                syntax::kParserStackBytes,
                [&] {
                    ::pthread_setname_np(::pthread_self(), CHECKER_THREAD_NAME);
                    report = assist::check_query(storage);
                },
                [&] { storage.map_in(); });
            if (!ran) {
                return std::unexpected(
                    CliError::internal(Text::message("errors-checker-start").arg("error", ran.error().message())));
            }
        }
    } catch (const crash::Fault&) {
        // Its report is on stderr already.
        report.reset();
    } catch (const std::exception& failure) {
        crash::panic_hook({failure.what(), {}});
        report.reset();
    } catch (...) {
        crash::panic_hook({std::nullopt, {}});
        report.reset();
    }
    if (!report) return std::unexpected(CliError::internal(Text::message("errors-checker-failed")));
    return std::move(*report);
}

protocol::AnyValue diagnostics_details(const std::vector<protocol::Diagnostic>& findings) {
    protocol::AnyValue list = protocol::AnyValue::array();
    for (const protocol::Diagnostic& finding : findings) list.push_back(protocol::codec::write_to_value(finding));
    protocol::AnyValue details = protocol::AnyValue::object();
    details["diagnostics"] = std::move(list);
    return details;
}

std::expected<std::vector<protocol::Diagnostic>, CliError> diagnostics(std::string_view text, bool allow_unknown) {
    auto report = run_checker(text);
    if (!report) return std::unexpected(std::move(report.error()));
    std::vector<protocol::Diagnostic> findings = std::move(report->diagnostics);
    if (!allow_unknown) assist::render_unknown_function_hint(findings);

    const auto first = std::find_if(findings.begin(), findings.end(), [](const protocol::Diagnostic& d) {
        return d.severity == protocol::Severity::error;
    });
    if (first == findings.end()) return findings;

    protocol::ApiError body;
    body.code = protocol::ErrorCode::syntax_error;
    body.message = first->message;
    body.hint = first->hint;
    body.details = diagnostics_details(findings);
    CliError error = api::error_from_api(std::move(body), std::nullopt, std::nullopt);
    error.report = assist::render_check_report(text, findings, true);
    return std::unexpected(std::move(error));
}

}  // namespace tessarin::checker

/*
 * Adds the rendered check report to a syntax error from the service, and hands the error back as
 * it came at the first piece that is absent or unusable.
 */
#include "src/checker/syntax_report.hpp"

#include "assist/render/check_report.hpp"
#include "protocol/codec.hpp"
#include "protocol/error.hpp"
#include "protocol/wire_diagnostic.hpp"
#include "src/api/errors.hpp"

namespace tessarin::checker {

CliError attach_check_report(std::string_view text, CliError error) {
    if (error.code() != protocol::ErrorCode::syntax_error) return error;
    const auto& details = error.api().details;
    if (!details) return error;
    auto member = details->member("diagnostics");
    if (!member) return error;
    // Findings that cannot be decoded are passed over, so the syntax error itself still reaches
    // the caller.
    auto findings = protocol::codec::read_from_value<std::vector<protocol::Diagnostic>>(std::move(*member));
    if (!findings || findings->empty()) return error;
    error.report = assist::render_check_report(text, *findings, true);
    return error;
}

}  // namespace tessarin::checker

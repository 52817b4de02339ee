/*
 * Judges one query with the local checker and prints the findings, with no request to the service.
 * The text from `query_text` goes through the checker, and its report is printed as JSON or as a
 * text summary. The exit status comes from the report's `ok()` in both forms, so the choice of
 * output never changes it.
 */
#include "src/commands/check.hpp"

#include "assist/render/check_report.hpp"
#include "protocol/codec.hpp"
#include "src/base/output.hpp"
#include "src/checker/check_bridge.hpp"
#include "src/commands/query_input.hpp"
#include "src/ui/print_lines.hpp"

namespace tessarin::commands::check {

std::string report_json(const assist::CheckReport& report, bool pretty) {
    namespace codec = protocol::codec;
    std::string out;
    // The record writers leave out a hint, fixes, id and arguments that hold nothing.
    if (pretty) {
        // Both branches write the same two members in the same order; a member added to one
        // belongs in the other too.
        codec::PrettyObject document(out, 0);
        codec::write_bool_field_to_pretty_text(document, "ok", report.ok());
        codec::JsonWrite<std::vector<assist::Diagnostic>>::to_pretty_text(
            document.key("diagnostics"), report.diagnostics, document.inner_level(), document.indent());
        document.end();
    } else {
        codec::TextObject document(out);
        codec::write_bool_field_to_text(document, "ok", report.ok());
        codec::JsonWrite<std::vector<assist::Diagnostic>>::to_text(document.key("diagnostics"), report.diagnostics);
        document.end();
    }
    return out;
}

std::expected<std::uint8_t, CliError> run(const Settings& settings, const cli::CheckArgs& args) {
    auto text = query_text(args.query);
    if (!text) return std::unexpected(std::move(text.error()));
    auto report = checker::run_checker(*text);
    // An error here means there is no report at all; findings in the query are part of a report
    // and only affect the exit status.
    if (!report) return std::unexpected(std::move(report.error()));

    const auto& style = settings.style;
    // JSON is indented only when stdout is a terminal, so a pipe gets the compact form.
    auto printed = style.json ? print_line(report_json(*report, style.stdout_terminal))
                              : ui::print_lines(assist::render_check_summary(*text, *report), style.color_stdout,
                                                style.styled_text);
    if (!printed) return std::unexpected(std::move(printed.error()));
    return report->ok() ? exit_code::success : exit_code::usage;
}

}  // namespace tessarin::commands::check

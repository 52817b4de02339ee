/*
 * Turns a CliError into terminal text or a JSON document, prints it and hands back the exit code.
 * print_error picks the form: people get a labelled line and perhaps a second one on stderr, while
 * JSON output gets a document plus a single summary line. Messages and hints go through
 * terminal_safe before they enter the terminal text.
 */
#include "src/errors/print.hpp"

#include <optional>

#include "assist/text.hpp"
#include "platform/env.hpp"
#include "protocol/error.hpp"
#include "protocol/json_writer.hpp"
#include "src/l10n/render.hpp"
#include "src/ui/output.hpp"

namespace tessarin {
namespace {

constexpr std::string_view kRed = "\x1b[31m";
constexpr std::string_view kYellow = "\x1b[33m";
constexpr std::string_view kReset = "\x1b[0m";

// The reset at the end keeps the colour from running into the text that follows.
std::string painted(bool color, std::string_view sgr, std::string text) {
    if (!color) return text;
    return fmt::format("{}{}{}", sgr, text, kReset);
}

bool json_errors_to_stderr() {
    // A value that is not valid UTF-8 cannot equal the word, so it counts as unset.
    const auto value = platform::environment().get("TESSARIN_JSON_ERRORS");
    // The match is exact: "STDERR" or a value with spaces around it leaves the document on stdout.
    return value && *value == "stderr";
}

}  // namespace

std::string json_error_document(const protocol::ApiError& error) {
    protocol::JsonValue inner = protocol::JsonValue::object();
    inner["code"] = std::string(protocol::Enum<protocol::ErrorCode>::name(error.code));
    inner["message"] = error.message;
    // Hint and details are left out when unset, so readers must test for the member, not for null.
    if (error.hint) inner["hint"] = *error.hint;
    if (error.details) inner["details"] = *error.details;
    protocol::JsonValue doc = protocol::JsonValue::object();
    doc["error"] = std::move(inner);
    return protocol::to_json_text(doc);
}

std::string error_line(const CliError& error) {
    const auto message = assist::terminal_safe(error.shown_message());
    if (!error.hint()) return render_text_to_string(Text::message("errors-line").arg("message", message));
    return render_text_to_string(Text::message("errors-line-hint")
                                     .arg("message", message)
                                     .arg("hint", assist::terminal_safe(*error.hint())));
}

void print_json_error(const protocol::ApiError& error, std::string_view line) {
    const auto doc = json_error_document(error);
    if (json_errors_to_stderr()) {
        // The summary line is dropped here, so that stderr carries the document alone and can be
        // parsed whole.
        ui::print_err_line(doc);
        return;
    }
    (void)ui::print_line(doc);
    ui::print_err_line(line);
}

namespace {

std::string first_line(const CliError& error, bool color) {
    auto line = painted(color, kRed, render_text_to_string(Text::message("errors-label-error")));
    line += ' ';
    line += assist::terminal_safe(error.shown_message());
    return line;
}

/// The report, unchanged (even when empty), else the hint line, else nothing.
std::optional<std::string> second_line(const CliError& error, bool color) {
    // A report takes the place of the hint, which is then not shown.
    if (error.report) return *error.report;
    if (!error.hint()) return std::nullopt;
    auto line = painted(color, kYellow, render_text_to_string(Text::message("errors-label-hint")));
    line += ' ';
    line += assist::terminal_safe(*error.hint());
    return line;
}

}  // namespace

// The newline stands between the two parts, with none added at the end; an empty report therefore
// leaves the text ending in one.
std::string error_text(const CliError& error, bool color) {
    auto text = first_line(error, color);
    if (auto second = second_line(error, color)) {
        text += '\n';
        text += *second;
    }
    return text;
}

std::uint8_t print_error(const CliError& error, bool json_output, bool color) {
    // A quiet error prints nothing in either mode, yet its exit code still reaches the caller.
    if (error.quiet) return error.exit_code;
    if (json_output) {
        const protocol::ApiError copy = error.api();
        print_json_error(copy, error_line(error));
    } else {
        ui::print_err_line(first_line(error, color));
        if (auto second = second_line(error, color)) ui::print_err_line(*second);
    }
    return error.exit_code;
}

// A failed write is returned to the caller, unlike in print_json_error, which ignores it so that
// the summary line is still tried.
std::expected<void, CliError> print_json(bool pretty, const protocol::JsonValue& value) {
    const auto text = pretty ? protocol::to_json_pretty_text(value) : protocol::to_json_text(value);
    return ui::print_line(text);
}

}  // namespace tessarin

#include "src/base/error_output.hpp"

#include <algorithm>
#include <optional>

#include "platform/env.hpp"
#include "platform/terminal_safe.hpp"
#include "protocol/codec_writer.hpp"
#include "protocol/error.hpp"
#include "protocol/error_codec.hpp"
#include "l10n/render.hpp"
#include "src/base/output.hpp"
#include "term/style.hpp"
#include "term/width.hpp"

namespace tessarin {
namespace {

std::string painted(bool color, term::TermColor::Kind colour, std::string text) {
    if (!color) return text;
    return term::foreground(colour).paint(text);
}

bool json_errors_to_stderr() {
    // A value that is not valid UTF-8 cannot equal the word, so it counts as unset.
    const auto value = platform::environment().get("TESSARIN_JSON_ERRORS");
    return value && *value == "stderr";
}

// The terminal columns of a label and the blank after it.
std::size_t label_columns(std::string_view label) { return text_columns(label) + 1; }

// The message or hint of an error as a line shows it: terminal-safe, its
// continuation lines indented under its first.
std::string shown_text(std::string_view text, std::size_t indent) {
    return indent_continuation_lines(platform::terminal_safe(text), indent);
}

std::size_t error_indent() { return label_columns(render_text_to_string(Text::message("errors-label-error"))); }

}  // namespace

std::size_t text_columns(std::string_view text) { return term::display_width(text); }

std::string indent_continuation_lines(std::string_view text, std::size_t columns) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out.push_back(c);
        if (c == '\n') out.append(columns, ' ');
    }
    return out;
}

std::string json_error_document(const protocol::ApiError& error) {
    // The error is written in place rather than copied into an `ErrorBody`:
    // its details may be megabytes.
    std::string doc = R"({"error":)";
    protocol::codec::JsonWrite<protocol::ApiError>::to_text(doc, error);
    doc += '}';
    return doc;
}

std::string error_line(const CliError& error) {
    const std::size_t indent = error_indent();
    const auto message = shown_text(error.shown_message(), indent);
    if (!error.hint()) return render_text_to_string(Text::message("errors-line").arg("message", message));
    return render_text_to_string(
        Text::message("errors-line-hint").arg("message", message).arg("hint", shown_text(*error.hint(), indent)));
}

void print_json_error(const protocol::ApiError& error, std::string_view line) {
    const auto doc = json_error_document(error);
    if (json_errors_to_stderr()) {
        print_err_line(doc);
        return;
    }
    (void)print_line(doc);
    print_err_line(line);
}

namespace {

std::string first_line(const CliError& error, bool color) {
    const auto label = render_text_to_string(Text::message("errors-label-error"));
    auto line = painted(color, term::TermColor::Kind::red, label);
    line += ' ';
    line += shown_text(error.shown_message(), label_columns(label));
    return line;
}

/// The report, unchanged (even when empty), else the hint line, else nothing.
std::optional<std::string> second_line(const CliError& error, bool color) {
    if (error.report) return *error.report;
    if (!error.hint()) return std::nullopt;
    const auto label = render_text_to_string(Text::message("errors-label-hint"));
    auto line = painted(color, term::TermColor::Kind::yellow, label);
    line += ' ';
    line += shown_text(*error.hint(), label_columns(label));
    return line;
}

}  // namespace

std::string error_text(const CliError& error, bool color) {
    auto text = first_line(error, color);
    if (auto second = second_line(error, color)) {
        text += '\n';
        text += *second;
    }
    return text;
}

std::uint8_t print_error(const CliError& error, bool json_output, bool color) {
    if (error.quiet) return error.exit_code;
    if (json_output) {
        print_json_error(error.api(), error_line(error));
    } else {
        print_err_line(first_line(error, color));
        if (auto second = second_line(error, color)) print_err_line(*second);
    }
    return error.exit_code;
}

std::expected<void, CliError> print_json(bool pretty, const protocol::JsonValue& value) {
    const auto text = pretty ? protocol::to_json_pretty_text(value) : protocol::to_json_text(value);
    return print_line(text);
}

}  // namespace tessarin

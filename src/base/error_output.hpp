#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "protocol/error.hpp"
#include "protocol/json_value.hpp"
#include "src/base/error.hpp"

namespace tessarin {

/// The terminal columns of a text: wide characters take two, combining marks
/// and controls none.
std::size_t text_columns(std::string_view text);

/// `text` with `columns` blanks after each of its line feeds: the lines after
/// the first of a message stand under its text, so that none of them can
/// pass for a line of its own ("error: ...").
std::string indent_continuation_lines(std::string_view text, std::size_t columns);

/// The error as the service's error body, {"error": {code, message, hint,
/// details}}, compact on one line (no final line feed); hint and details are
/// left out when absent.
std::string json_error_document(const protocol::ApiError& error);

/// The one-line text for stderr beside a JSON error document: "errors-line",
/// or "errors-line-hint" when there is a hint, with message and hint made
/// terminal-safe and their continuation lines indented under the message.
std::string error_line(const CliError& error);

/// Writes the document to stdout and `line` to stderr, or, with
/// TESSARIN_JSON_ERRORS exactly "stderr", the document alone to stderr.
/// Write failures are ignored.
void print_json_error(const protocol::ApiError& error, std::string_view line);

/// The error lines for a person: "error: " and the message, then the report
/// or "hint: " and the hint. Labels coloured (red, yellow) when `color`.
/// Message and hint are made terminal-safe; a line feed in either stays,
/// and the line after it is indented under the text (past the label).
std::string error_text(const CliError& error, bool color);

/// Prints the error that ends a run, once, as lines on stderr or as a JSON
/// document, and gives the exit code to end with. The quiet error prints
/// nothing.
std::uint8_t print_error(const CliError& error, bool json_output, bool color);

/// Writes a JSON result and a line feed on stdout: indented by two blanks when
/// `pretty` (a person at a console), else compact.
std::expected<void, CliError> print_json(bool pretty, const protocol::JsonValue& value);

}  // namespace tessarin

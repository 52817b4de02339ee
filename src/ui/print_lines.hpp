#pragma once

// Whole compact texts on stdout (check, methods, functions, account pages):
// as they are, or styled line by line and folded at the answer width.

#include <expected>
#include <string>
#include <string_view>

#include "src/base/error.hpp"
#include "src/ui/appearance.hpp"

namespace tessarin::ui {

/// The styled form of a compact text: every line through
/// `lines::style_lines`, printed through the canvas with `options`.
std::string styled_lines_text(std::string_view text, const appearance::CanvasOptions& options);

/// Prints `text` and one line feed: unchanged unless `styled`, else its
/// styled form at the answer width, with SGR sequences when `colour`. Fails
/// as `print_line` does.
std::expected<void, CliError> print_lines(std::string_view text, bool colour, bool styled);

}  // namespace tessarin::ui

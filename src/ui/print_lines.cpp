/*
 * Builds the whole styled text in memory before anything is printed, then hands it to `print_line`
 * in one call, as the unstyled path does with its input.
 */
#include "src/ui/print_lines.hpp"

#include "src/ui/canvas.hpp"
#include "src/ui/lines.hpp"
#include "src/base/output.hpp"

namespace tessarin::ui {

std::string styled_lines_text(std::string_view text, const appearance::CanvasOptions& options) {
    return canvas::print_canvas(lines::style_lines(text), options);
}

std::expected<void, CliError> print_lines(std::string_view text, bool colour, bool styled) {
    if (!styled) return print_line(text);
    return print_line(styled_lines_text(text, appearance::answer_width(colour)));
}

}  // namespace tessarin::ui

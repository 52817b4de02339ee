#pragma once

// TeX mathematics as plain Unicode text, for terminals that show no
// typesetting: the answer of an ask and the workbench's TeX tab.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::ui::latex {

/// How deep braces and command arguments may nest; a piece nested deeper is
/// shown as it was written, which keeps the converter's recursion bounded on
/// any answer.
inline constexpr int kMaxNesting = 256;

/// One piece of TeX as readable text: \frac{a+b}{2} gives (a+b)/2, x^{2}
/// gives x², \alpha gives α; a command it does not know gives its name. White
/// space is trimmed and every inner run of it made one space. Never fails.
std::string convert_text(std::string_view tex);

/// An answer text with each piece of mathematics between "$" (inline) or
/// "$$" (display, on a line of its own, indented by two spaces) converted by
/// `convert_text`; "\$" is a dollar sign. An inline piece stays on its line,
/// is neither empty nor begins or ends with white space, and is not followed
/// by a digit; otherwise the dollar sign is text. Text outside mathematics is
/// copied unchanged. With `display_lines`, the 0-based numbers of the lines
/// of the result that hold display mathematics are added to it, in order, so
/// that a layout can keep them whole once their "$$" are gone.
std::string to_unicode(std::string_view text, std::vector<std::size_t>* display_lines = nullptr);

}  // namespace tessarin::ui::latex

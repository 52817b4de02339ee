#pragma once

// The answer text of an ask laid out for the terminal.

#include <cstdint>
#include <string>
#include <string_view>

namespace tessarin::ask {

/// Every line of `text` behind a two-column margin, wrapped at word boundaries
/// to `width` − 4 characters (scalar values, not columns) with its own indent;
/// a line that fits, or a display formula (beginning with "$$"), stays as it is.
/// A word is never split. The rows are joined with LF, none after the last.
std::string layout_answer_text(std::string_view text, std::uint16_t width);

}  // namespace tessarin::ask

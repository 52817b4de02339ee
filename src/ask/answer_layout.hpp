#pragma once

// The answer text of an ask laid out for the terminal.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessarin::ask {

/// Every line of `text` behind a two-column margin, wrapped at word boundaries
/// to `width` − 4 characters (scalar values, not columns) with its own indent;
/// a line that fits, or a display formula (beginning with "$$"), stays as it is.
/// A word is never split. The rows are joined with LF, none after the last.
/// The lines numbered (from 0, ascending) in `display_lines` are display
/// formulas too: those whose "$$" a TeX conversion has taken away.
std::string layout_answer_text(std::string_view text, std::uint16_t width,
                               std::span<const std::size_t> display_lines = {});

}  // namespace tessarin::ask

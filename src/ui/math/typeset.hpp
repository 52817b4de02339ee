#pragma once

// Typesetting of a result's text: parsed with the query-language parser, laid
// out in two dimensions when that fits the limits, else on one line folded at
// the signs of its outermost sum, product or comparison.

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "src/ui/math/box.hpp"

namespace tessarin::ui::math {

/// The width that sets no limit.
inline constexpr std::size_t kNoWidthLimit = std::numeric_limits<std::size_t>::max();

/// The longest text that is typeset, in bytes; longer ones are shown as text.
inline constexpr std::size_t kMaxTypesetBytes = 4096;

/// The tallest two-dimensional picture kept.
inline constexpr std::size_t kMaxStackedRows = 7;

/// The rows of `text`, top to bottom, or none for a text that is blank, longer
/// than `kMaxTypesetBytes` or does not parse. With `stacked`, one statement is
/// set in two dimensions when it is at most `kMaxStackedRows` high and `width`
/// wide; otherwise, and for several statements (joined by "; "), on one line,
/// folded when that one row is wider than `width`.
std::optional<std::vector<StyledLine>> typeset(std::string_view text, std::size_t width, bool stacked);

/// One row folded into lines of at most `width` columns where its break
/// points allow: a line ends before a span with `break_before` whose group
/// does not fit; each further line starts with four spaces and that group
/// without its leading white space. A group is never split.
std::vector<StyledLine> fold_row(StyledLine row, std::size_t width);

}  // namespace tessarin::ui::math

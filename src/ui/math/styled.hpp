#pragma once

// Rows of a laid-out expression as the styled runs that the canvas and the
// workbench draw.

#include <span>
#include <vector>

#include "src/ui/math/box.hpp"
#include "src/ui/style.hpp"

namespace tessarin::ui::math {

/// The runs of a row: neighbouring spans of one class share a run, styled by
/// the class under the current look (names in italic, no class unstyled),
/// all bold with `bold`; trailing white space of the last run is trimmed and
/// empty runs are dropped.
std::vector<TextRun> styled_spans(std::span<const StyledSpan> spans, bool bold);

/// One line per row, its runs from `styled_spans`, no line style.
std::vector<TextLine> box_to_lines(std::span<const StyledLine> rows, bool bold);

}  // namespace tessarin::ui::math

#pragma once

// Query text in colour: the token classes of the local assistant, styled by
// the current look.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "assist/highlight.hpp"
#include "src/ui/style.hpp"

namespace tessarin::ui::highlight {

/// Longer texts are shown without colours rather than slowly.
inline constexpr std::size_t kMaxHighlightBytes = 16384;

/// A byte range of a text (end exclusive) and its style.
struct StyleRange {
    std::size_t start = 0;
    std::size_t end = 0;
    TextStyle style;

    bool operator==(const StyleRange&) const = default;
};

/// The style ranges of `text`, in order and non-overlapping: a classified
/// range is dropped when it overlaps the one kept before it or does not start
/// and end on character boundaries. None above `kMaxHighlightBytes`.
std::vector<StyleRange> token_styles(std::string_view text);

/// The same for classified ranges of `text` given by the caller.
std::vector<StyleRange> token_styles(std::string_view text, std::span<const assist::HighlightSpan> classes);

/// The styled runs of the first line of `text`; gaps between tokens are runs
/// of their own in the empty style, and neighbouring runs are not merged.
std::vector<TextRun> highlight(std::string_view text);

}  // namespace tessarin::ui::highlight

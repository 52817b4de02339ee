#pragma once

#include <vector>

#include "term/buffer.hpp"
#include "term/rect.hpp"
#include "term/style.hpp"

namespace tessarin::term {

/// Lines of styled text drawn into a rectangle, one row per line from its
/// top: either cut at the right edge, or wrapped at word boundaries with the
/// leading blanks of each wrapped row dropped (a word wider than the
/// rectangle is broken where the edge falls). Rows below the rectangle are
/// not drawn. A line's own alignment wins over the paragraph's.
struct Paragraph {
    std::vector<TextLine> lines;
    Alignment alignment = Alignment::left;
    bool wrap = false;

    void render(Buffer& buffer, const Rect& area) const;
};

}  // namespace tessarin::term

/*
 * Turns rows of styled spans into text lines, joining neighbouring spans of one class into a run
 * and removing the blanks that padded a row at its end.
 */
#include "src/ui/math/styled.hpp"

#include <algorithm>

#include "platform/utf8_text.hpp"
#include "src/ui/appearance.hpp"

namespace tessarin::ui::math {

namespace {

/// A class value that no span carries, for "before the first span".
constexpr unsigned kBeforeFirst = 256;

TextStyle span_style(const StyledSpan& span, bool bold, const appearance::Appearance& look) {
    TextStyle style;
    if (const auto cls = span.span_class()) {
        style = appearance::class_style(*cls, look);
        if (*cls == assist::TokenClass::Name) style = style.adding(Modifier::italic);
    }
    if (bold) style = style.adding(Modifier::bold);
    return style;
}

/// `text` without White_Space at its end.
void trim_end(std::string& text) {
    const std::string_view kept = platform::trim_white_space(text);
    // The length runs from the start of `text` to the end of the kept part, so leading spaces
    // survive: "  x  " is cut to 3 characters.
    text.resize(kept.empty() ? 0 : static_cast<std::size_t>(kept.data() + kept.size() - text.data()));
}

}  // namespace

std::vector<TextRun> styled_spans(std::span<const StyledSpan> spans, bool bold) {
    const auto& look = appearance::appearance();
    std::vector<TextRun> runs;
    unsigned previous = kBeforeFirst;
    for (const auto& span : spans) {
        // A merged run keeps the style made for its first span.
        if (span.token_class == previous && !runs.empty()) {
            runs.back().text += span.text;
        } else {
            runs.push_back({span.text, span_style(span, bold, look)});
        }
        previous = span.token_class;
    }
    if (!runs.empty()) trim_end(runs.back().text);
    // This follows the trimming because a last run made of padding alone becomes empty there and
    // has to go.
    std::erase_if(runs, [](const TextRun& run) { return run.text.empty(); });
    return runs;
}

std::vector<TextLine> box_to_lines(std::span<const StyledLine> rows, bool bold) {
    std::vector<TextLine> lines;
    lines.reserve(rows.size());
    // A row without text still yields a line, so the number of rows is preserved.
    for (const auto& row : rows) lines.push_back(TextLine{styled_spans(row, bold), {}, std::nullopt});
    return lines;
}

}  // namespace tessarin::ui::math

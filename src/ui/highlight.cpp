/*
 * Turns classified byte ranges into styled text. `token_styles` filters the ranges and gives each
 * a style from the current look; `highlight` then walks them with a cursor, relying on their order
 * to fill the gaps with plain runs.
 */
#include "src/ui/highlight.hpp"

#include <algorithm>

#include "platform/utf8_text.hpp"
#include "src/ui/appearance.hpp"

namespace tessarin::ui::highlight {

std::vector<StyleRange> token_styles(std::string_view text) {
    if (text.size() > kMaxHighlightBytes) return {};
    return token_styles(text, assist::highlight_classes(text));
}

std::vector<StyleRange> token_styles(std::string_view text, std::span<const assist::HighlightSpan> classes) {
    std::vector<StyleRange> out;
    const auto& look = appearance::appearance();
    std::size_t kept_end = 0;
    for (const auto& span : classes) {
        const std::size_t start = span.start;
        const std::size_t end = span.end;
        // The size test precedes the boundary tests, so those see only offsets within the text.
        // Spans 0–4, 2–6 and 4–7 yield the first and third: the rejected one leaves `kept_end` at
        // 4.
        if (start < kept_end || start >= end || end > text.size() || !platform::is_char_boundary(text, start) ||
            !platform::is_char_boundary(text, end)) {
            continue;
        }
        out.push_back({start, end, appearance::class_style(span.token_class, look)});
        kept_end = end;
    }
    return out;
}

std::vector<TextRun> highlight(std::string_view text) {
    // Only the first line is wanted; ranges past it are never looked at.
    const std::size_t line_end = std::min(text.find('\n'), text.size());
    std::vector<TextRun> runs;
    std::size_t cursor = 0;
    // The whole text is classified, so the size limit counts later lines too.
    for (const auto& range : token_styles(text)) {
        if (range.start >= line_end) break;
        if (cursor < range.start) runs.push_back({std::string(text.substr(cursor, range.start - cursor)), {}});
        // A token running past the line feed is cut there.
        const std::size_t end = std::min(range.end, line_end);
        runs.push_back({std::string(text.substr(range.start, end - range.start)), range.style});
        cursor = end;
    }
    if (cursor < line_end) runs.push_back({std::string(text.substr(cursor, line_end - cursor)), {}});
    return runs;
}

}  // namespace tessarin::ui::highlight

/*
 * Counts terminal columns, answering for ASCII and the control characters directly and asking
 * utf8proc about the rest.
 */
#include "term/width.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "platform/utf8_text.hpp"

namespace tessarin::term {

std::size_t display_width(char32_t c) noexcept {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return 0;
    if (c < 0x7F) return 1;
    return static_cast<std::size_t>(std::max(0, utf8proc_charwidth(static_cast<utf8proc_int32_t>(c))));
}

std::size_t display_width(std::string_view text) noexcept {
    std::size_t width = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (const auto c = platform::decode_utf8(text, pos)) {
            width += display_width(*c);
        } else {
            // Stepping over one byte keeps the loop moving: "\xFF" followed by "a" counts 2.
            ++pos;
            width += 1;
        }
    }
    return width;
}

}  // namespace tessarin::term

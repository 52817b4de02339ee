/*
 * Cuts text at dots in one forward scan, yielding views that the caller's characters must outlive.
 */
#include "platform/split_dots.hpp"

namespace tessarin::platform {

std::vector<std::string_view> split_at_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            // For "a." `start` is 2, the size, which substr accepts: the last part is empty.
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

}  // namespace tessarin::platform

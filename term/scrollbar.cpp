#include "term/scrollbar.hpp"

#include <algorithm>

namespace tessarin::term {

Thumb scrollbar_thumb(std::uint16_t track, std::size_t positions, std::size_t position) noexcept {
    if (track == 0) return {};
    // Held at 2^32 so that the products below stay within 64 bits; the screen
    // has fewer rows than that by far.
    const std::uint64_t n = std::min<std::uint64_t>(positions, 0xFFFFFFFFu);
    const std::uint64_t at = std::min<std::uint64_t>(position, n);
    const std::uint64_t h = track;
    const std::uint64_t total = n + h;
    const std::uint64_t length = std::clamp<std::uint64_t>((h * h + total / 2) / total, 1, h);
    const std::uint64_t start = n == 0 ? 0 : (at * (h - length) + n / 2) / n;
    return {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(length)};
}

void Scrollbar::render(Buffer& buffer, const Rect& track) const {
    const Thumb t = scrollbar_thumb(track.height, positions, position);
    for (std::uint16_t i = 0; i < t.length; ++i) {
        buffer.set_string(track.x, saturating_add(saturating_add(track.y, t.start), i), thumb, style, 1);
    }
}

}  // namespace tessarin::term

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "term/buffer.hpp"
#include "term/rect.hpp"
#include "term/style.hpp"

namespace tessarin::term {

/// Where the thumb of a vertical scrollbar lies: rows from the top of the
/// track and how many.
struct Thumb {
    std::uint16_t start = 0;
    std::uint16_t length = 0;
    bool operator==(const Thumb&) const = default;
};

/// The thumb on a track of `track` rows for a view that can stand at
/// `positions + 1` places (0 to `positions`, the last showing the end) and is
/// at `position` (held at `positions`). The view shows `track` of
/// `positions + track` rows, so the thumb is that share of the track,
/// rounded, at least one row; it moves from the top at position 0 to the
/// bottom at the last position, its start rounded to the nearest row.
Thumb scrollbar_thumb(std::uint16_t track, std::size_t positions, std::size_t position) noexcept;

/// A vertical scrollbar that draws only its thumb (no track, no arrows) in
/// the first column of the track rectangle.
struct Scrollbar {
    std::string_view thumb = "#";
    TextStyle style;
    std::size_t positions = 0;
    std::size_t position = 0;

    void render(Buffer& buffer, const Rect& track) const;
};

}  // namespace tessarin::term

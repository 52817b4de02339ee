#pragma once
// Resizing with the Lanczos3 filter (a sinc windowed by a sinc, support 3).

#include <cstdint>
#include <utility>

#include "platform/picture_codec.hpp"

namespace tessarin::ask {

/// The size of a `width` × `height` picture fitted within `bound` × `bound`,
/// keeping its aspect ratio: each side times the smaller of bound / width and
/// bound / height, rounded half away from zero, and at least 1. A picture
/// that fits already keeps its size.
std::pair<std::uint32_t, std::uint32_t> fitted_size(std::uint32_t width, std::uint32_t height,
                                                    std::uint32_t bound) noexcept;

/// `picture` resized to `width` × `height`: separable, with the weights of
/// each output column and row computed once, and the edges clamped (the
/// samples beyond an edge repeat it). 1 to 4 channels, 8 or 16 bits.
platform::Picture lanczos3_resize(const platform::Picture& picture, std::uint32_t width, std::uint32_t height);

}  // namespace tessarin::ask

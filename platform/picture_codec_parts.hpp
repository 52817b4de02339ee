#pragma once
// What the codec sources share; for platform's own use. Its source also
// holds `open_picture_decoder`, the choice among them.

#include <optional>

#include "platform/picture_codec.hpp"

namespace tessarin::platform::codec {

using Opened = std::expected<std::unique_ptr<PictureDecoder>, PictureError>;

Opened open_jpeg(std::string_view bytes, std::uint64_t budget);
Opened open_png(std::string_view bytes, std::uint64_t budget);
Opened open_webp(std::string_view bytes, std::uint64_t budget);

/// The budget error when width × height × channels × sample bytes exceeds `budget`.
std::optional<PictureError> over_budget(std::uint64_t width, std::uint64_t height, unsigned channels,
                                        unsigned sample_bytes, std::uint64_t budget);

}  // namespace tessarin::platform::codec

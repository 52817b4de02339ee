#pragma once
// The EXIF orientation of a picture, read from its bytes: the APP1 "Exif"
// segment of a JPEG, the eXIf chunk of a PNG, the EXIF chunk of a WebP.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tessarin::ask {

/// The orientation tag (1 to 8, as EXIF numbers them) of `file`; 1, upright,
/// when it carries none, or none that can be read.
std::uint8_t exif_orientation(std::string_view file) noexcept;

/// The orientation tag of the first IFD of a TIFF structure (EXIF's own
/// layout, either byte order); none when it is missing, out of range or the
/// structure is cut short.
std::optional<std::uint8_t> tiff_orientation(std::string_view tiff) noexcept;

}  // namespace tessarin::ask

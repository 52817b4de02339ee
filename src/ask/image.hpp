#pragma once
// The picture of an ask: read, checked by its first bytes, bounded, decoded,
// flattened onto white, shrunk, turned upright and sent as a JPEG.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/picture_codec.hpp"
#include "src/api/request.hpp"
#include "src/base/error.hpp"

namespace tessarin::ask {

/// The largest file read: 128 MiB.
inline constexpr std::size_t MAX_PICTURE_BYTES = 134'217'728;
/// The most pixels (width × height) a picture may have, judged from its header.
inline constexpr std::uint64_t MAX_PICTURE_PIXELS = 201'326'592;
/// What the decoded pixels may take, and each codec's own allocations: 1 GiB.
inline constexpr std::uint64_t DECODER_BUDGET = 1'073'741'824;
/// The longest side sent.
inline constexpr std::uint32_t LONGEST_SIDE = 1568;
/// The largest JPEG sent, inclusive.
inline constexpr std::size_t MAX_JPEG_BYTES = 2'097'152;
/// The JPEG qualities tried, in order.
inline constexpr std::array<int, 3> JPEG_QUALITIES{85, 70, 55};

/// The bounds `prepare_image` holds a picture to; tests shrink them.
struct PictureLimits {
    std::uint64_t max_pixels = MAX_PICTURE_PIXELS;
    std::uint64_t decoder_budget = DECODER_BUDGET;
    std::uint32_t longest_side = LONGEST_SIDE;
    std::size_t max_jpeg_bytes = MAX_JPEG_BYTES;
};

/// The kind of a picture by its first bytes: JPEG (FF D8 FF), PNG (its
/// eight-byte signature) or WebP ("RIFF", any length, "WEBP"); none otherwise.
std::optional<platform::PictureFormat> picture_kind(std::string_view bytes) noexcept;

/// The JPEG to send, and the quality that made it.
struct PreparedJpeg {
    std::string bytes;
    int quality = 0;
};
/// No quality gave a JPEG within the limit.
struct PictureTooDense {};
/// More pixels than the limit, judged from the header alone.
struct PictureTooLarge {};
/// The picture could not be decoded (or encoded): the codec's words, or that
/// it would need more memory than the budget.
struct PictureUnreadable {
    Text reason;
};
using PreparedImage = std::variant<PreparedJpeg, PictureTooDense, PictureTooLarge, PictureUnreadable>;

/// Turns the bytes of a file that passed `picture_kind` into the JPEG to send.
/// Reads no file and prints nothing.
PreparedImage prepare_image(std::string_view bytes, const PictureLimits& limits = {});

/// An 8-bit RGBA or grey-and-alpha picture as 8-bit RGB on white: each colour
/// channel c with alpha a becomes (c × a + 255 × (255 − a) + 127) / 255, in
/// integers; 16-bit samples are first scaled to 8 bits.
platform::Picture flatten_onto_white(const platform::Picture& picture);

/// `picture` as 8-bit RGB: grey spread to three channels, 16-bit samples
/// scaled to 8 bits, alpha dropped.
platform::Picture to_rgb8(platform::Picture picture);

/// An 8-bit RGB picture turned upright from EXIF orientation `orientation`
/// (1 to 8): turned by 90, 180 or 270 degrees and mirrored as it says.
platform::Picture orient(platform::Picture rgb, std::uint8_t orientation);

/// The picture of `ask --image PATH`: read (at most 128 MiB), checked, prepared
/// and Base64-encoded, as the image part of the ask, always "image/jpeg".
/// Every refusal is the error the ask ends with, nothing having been sent; the
/// path in it is `path` as given, shown lossily when it is not UTF-8.
std::expected<api::AskImage, CliError> read_image(const std::string& path);

}  // namespace tessarin::ask

/*
 * Opens a decoder for one of three picture formats and checks memory needs for their codecs. The
 * choice first asks for the error text of the library behind the format; only when that is empty
 * does it hand the bytes and the budget to the codec.
 */
#include "platform/picture_codec_parts.hpp"

#include "platform/image_libraries.hpp"

namespace tessarin::platform {

std::expected<std::unique_ptr<PictureDecoder>, PictureError> open_picture_decoder(PictureFormat format,
                                                                                  std::string_view bytes,
                                                                                  std::uint64_t budget) {
    // Just the chosen branch is evaluated, so a missing WebP library does not keep a PNG from
    // opening.
    const std::string& missing = format == PictureFormat::jpeg  ? jpeg_library_error()
                                 : format == PictureFormat::png ? png_library_error()
                                                                : webp_library_error();
    if (!missing.empty()) return std::unexpected(PictureError{PictureError::Kind::library, missing});
    switch (format) {
        case PictureFormat::jpeg:
            return codec::open_jpeg(bytes, budget);
        case PictureFormat::png:
            return codec::open_png(bytes, budget);
        case PictureFormat::webp:
            return codec::open_webp(bytes, budget);
    }
    // Reached only by a format value outside the three enumerators.
    return std::unexpected(PictureError{});
}

namespace codec {

std::optional<PictureError> over_budget(std::uint64_t width, std::uint64_t height, unsigned channels,
                                        unsigned sample_bytes, std::uint64_t budget) {
    // Neither side exceeds 2^32, so the product of four stays within 64 bits.
    const std::uint64_t needed = width * height * channels * sample_bytes;
    // A picture that needs exactly the budget is accepted.
    if (needed <= budget) return std::nullopt;
    return PictureError{PictureError::Kind::budget, {}};
}

}  // namespace codec

}  // namespace tessarin::platform

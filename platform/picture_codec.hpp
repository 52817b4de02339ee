#pragma once
// Decoding JPEG, PNG and WebP pictures held in memory, and encoding JPEG, over
// the system's codec libraries (opened on first use, image_libraries.hpp).

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessarin::platform {

enum class PictureFormat { jpeg, png, webp };

/// Pixels row by row without padding, channels interleaved: 1 grey, 2 grey and
/// alpha, 3 RGB, 4 RGBA; 8 or 16 bits a sample.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t channels = 0;
    std::variant<std::vector<std::uint8_t>, std::vector<std::uint16_t>> samples;

    bool has_alpha() const noexcept { return channels == 2 || channels == 4; }
    bool wide() const noexcept { return std::holds_alternative<std::vector<std::uint16_t>>(samples); }
};

/// Why a picture could not be decoded or encoded.
struct PictureError {
    enum class Kind {
        library,  ///< the codec refused it; `words` are its own
        budget,   ///< its pixels would need more memory than allowed
    };
    Kind kind = Kind::library;
    std::string words;
};

/// A decoder over a picture in memory whose header has been read. The bytes
/// it was opened over must outlive it.
class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;
    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }

    /// The pixels in the picture's own colour type. The memory they need
    /// (width × height × channels × bytes a sample) is checked against the
    /// budget the decoder was opened with before anything is allocated.
    virtual std::expected<Picture, PictureError> decode() = 0;

protected:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

/// Opens a decoder of `format` over `bytes`, reading no more than the header.
/// `budget` bounds the decoded pixels and, as far as the codec allows it, the
/// codec's own allocations; width and height are not limited.
std::expected<std::unique_ptr<PictureDecoder>, PictureError> open_picture_decoder(PictureFormat format,
                                                                                  std::string_view bytes,
                                                                                  std::uint64_t budget);

/// An 8-bit RGB picture as a baseline JFIF file at `quality` (1 to 100, the
/// IJG scale), no component subsampled, the standard Huffman tables, and no
/// metadata: no EXIF, colour profile or comment.
std::expected<std::string, PictureError> encode_jpeg(const Picture& rgb, int quality);

}  // namespace tessarin::platform

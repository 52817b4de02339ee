// WebP through libwebp, which decodes into memory that we allocate (within the
// budget); its own working memory is a few rows.

#include <webp/decode.h>

#include "platform/picture_codec_parts.hpp"

namespace tessarin::platform::codec {

namespace {

// libwebp tells a failure by a status code alone: its name stands for its words.
PictureError status_error(VP8StatusCode status) {
    // Stands for a status the switch does not list, so the error text is never empty.
    const char* name = "VP8_STATUS_UNKNOWN";
    switch (status) {
        case VP8_STATUS_OK:
            name = "VP8_STATUS_OK";
            break;
        case VP8_STATUS_OUT_OF_MEMORY:
            name = "VP8_STATUS_OUT_OF_MEMORY";
            break;
        case VP8_STATUS_INVALID_PARAM:
            name = "VP8_STATUS_INVALID_PARAM";
            break;
        case VP8_STATUS_BITSTREAM_ERROR:
            name = "VP8_STATUS_BITSTREAM_ERROR";
            break;
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            name = "VP8_STATUS_UNSUPPORTED_FEATURE";
            break;
        case VP8_STATUS_SUSPENDED:
            name = "VP8_STATUS_SUSPENDED";
            break;
        case VP8_STATUS_USER_ABORT:
            name = "VP8_STATUS_USER_ABORT";
            break;
        case VP8_STATUS_NOT_ENOUGH_DATA:
            name = "VP8_STATUS_NOT_ENOUGH_DATA";
            break;
    }
    return PictureError{PictureError::Kind::library, name};
}

// Opening reads the header alone; the pixels wait for decode(). The picture's bytes are held as a
// view and read again then, so they must outlive the decoder.
class WebpDecoder final : public PictureDecoder {
public:
    WebpDecoder(std::string_view bytes, std::uint64_t budget) : bytes_(bytes), budget_(budget) {}

    // On failure the size is left untouched, and open_webp drops the decoder. decode() relies on
    // the features stored here, so this must succeed first.
    VP8StatusCode read_header() noexcept {
        const VP8StatusCode status = WebPGetFeatures(data(), bytes_.size(), &features_);
        if (status == VP8_STATUS_OK) {
            width_ = static_cast<std::uint32_t>(features_.width);
            height_ = static_cast<std::uint32_t>(features_.height);
        }
        return status;
    }

    std::expected<Picture, PictureError> decode() override {
        Picture picture;
        picture.width = width_;
        picture.height = height_;
        picture.channels = features_.has_alpha ? 4 : 3;
        // Checked before the allocation below, with one byte per sample: 1000 × 500 needs
        // 1,500,000 bytes as RGB and 2,000,000 with alpha.
        if (auto error = over_budget(width_, height_, picture.channels, 1, budget_))
            return std::unexpected(std::move(*error));
        std::vector<std::uint8_t> samples(std::size_t{width_} * height_ * picture.channels);
        WebPDecoderConfig config;
        // This call reports only yes or no, and fails when the header and the library disagree on
        // the ABI version; a status is picked to give the error some words.
        if (!WebPInitDecoderConfig(&config)) return std::unexpected(status_error(VP8_STATUS_INVALID_PARAM));
        // Must agree with the channel count above, since the stride and the buffer size are
        // computed from it.
        config.output.colorspace = features_.has_alpha ? MODE_RGBA : MODE_RGB;
        // Makes libwebp write straight into samples, which must not be resized until WebPDecode
        // returns.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = samples.data();
        // WebP sides end at 16383, so a row is at most 65532 bytes and fits an int.
        config.output.u.RGBA.stride = static_cast<int>(std::size_t{width_} * picture.channels);
        config.output.u.RGBA.size = samples.size();
        const VP8StatusCode status = WebPDecode(data(), bytes_.size(), &config);
        // Runs before the status is looked at, so both outcomes pass through it. It leaves
        // external memory alone, so samples keeps its pixels.
        WebPFreeDecBuffer(&config.output);
        if (status != VP8_STATUS_OK) return std::unexpected(status_error(status));
        picture.samples = std::move(samples);
        return picture;
    }

private:
    const std::uint8_t* data() const noexcept { return reinterpret_cast<const std::uint8_t*>(bytes_.data()); }

    std::string_view bytes_;
    std::uint64_t budget_;
    WebPBitstreamFeatures features_{};
};

}  // namespace

Opened open_webp(std::string_view bytes, std::uint64_t budget) {
    auto decoder = std::make_unique<WebpDecoder>(bytes, budget);
    if (const VP8StatusCode status = decoder->read_header(); status != VP8_STATUS_OK)
        return std::unexpected(status_error(status));
    return decoder;
}

}  // namespace tessarin::platform::codec

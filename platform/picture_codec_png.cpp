// PNG through libpng. libpng reports an error by calling the error function,
// which must not return: ours jumps back to the setjmp of the call into the
// library. The functions that hold a setjmp keep no object with a destructor.

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <png.h>

#include "platform/picture_codec_parts.hpp"

namespace tessarin::platform::codec {

namespace {

struct PngState {
    std::string_view bytes;
    std::size_t read = 0;
    std::jmp_buf jump;
    char words[256] = {};
};

[[noreturn]] void png_fail(png_structp png, png_const_charp words) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::snprintf(state->words, sizeof state->words, "%s", words != nullptr ? words : "");
    std::longjmp(state->jump, 1);
}

void png_quiet(png_structp, png_const_charp) {}

void png_read_bytes(png_structp png, png_bytep out, std::size_t count) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > state->bytes.size() - state->read) png_fail(png, "Read Error");  // libpng's words for this
    std::memcpy(out, state->bytes.data() + state->read, count);
    state->read += count;
}

std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) noexcept {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

class PngDecoder final : public PictureDecoder {
public:
    PngDecoder(std::string_view bytes, std::uint64_t budget) : budget_(budget) { state_.bytes = bytes; }
    ~PngDecoder() override {
        if (png_ != nullptr) png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr);
    }
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    /// The size from the IHDR chunk, which must come first: so that a picture
    /// over the pixel limit is refused before libpng reads any further chunk.
    /// Without a whole IHDR, libpng reads the file and says what is wrong.
    bool read_header() noexcept {
        const std::string_view b = state_.bytes;
        if (b.size() >= 24 && b.substr(12, 4) == "IHDR" && big_endian_u32(b, 8) == 13) {
            width_ = big_endian_u32(b, 16);
            height_ = big_endian_u32(b, 20);
            return true;
        }
        return start();
    }

    PictureError error() const { return PictureError{PictureError::Kind::library, std::string(state_.words)}; }

    std::expected<Picture, PictureError> decode() override {
        if (png_ == nullptr && !start()) return std::unexpected(error());
        if (!transform()) return std::unexpected(error());
        Picture picture;
        picture.width = png_get_image_width(png_, info_);
        picture.height = png_get_image_height(png_, info_);
        picture.channels = png_get_channels(png_, info_);
        const unsigned sample_bytes = png_get_bit_depth(png_, info_) == 16 ? 2 : 1;
        if (auto error = over_budget(picture.width, picture.height, picture.channels, sample_bytes, budget_))
            return std::unexpected(std::move(*error));
        const std::size_t stride = std::size_t{picture.width} * picture.channels * sample_bytes;
        if (png_get_rowbytes(png_, info_) != stride) {
            std::snprintf(state_.words, sizeof state_.words, "png_get_rowbytes: %zu", png_get_rowbytes(png_, info_));
            return std::unexpected(error());
        }
        std::vector<png_bytep> rows(picture.height);
        auto fill = [&](auto& samples) {
            samples.resize(std::size_t{picture.width} * picture.height * picture.channels);
            auto* base = reinterpret_cast<png_bytep>(samples.data());
            for (std::uint32_t y = 0; y < picture.height; ++y) rows[y] = base + y * stride;
            return read_rows(rows.data());
        };
        bool done;
        if (sample_bytes == 2) {
            std::vector<std::uint16_t> samples;
            done = fill(samples);
            picture.samples = std::move(samples);
        } else {
            std::vector<std::uint8_t> samples;
            done = fill(samples);
            picture.samples = std::move(samples);
        }
        if (!done) return std::unexpected(error());
        return picture;
    }

private:
    bool start() noexcept {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state_, png_fail, png_quiet);
        if (png_ == nullptr) return false;
        if (setjmp(state_.jump)) return false;
        info_ = png_create_info_struct(png_);
        png_set_read_fn(png_, &state_, png_read_bytes);
        png_set_user_limits(png_, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_set_chunk_malloc_max(png_, static_cast<png_alloc_size_t>(budget_));
        png_read_info(png_, info_);
        width_ = png_get_image_width(png_, info_);
        height_ = png_get_image_height(png_, info_);
        return true;
    }

    // Palettes to RGB, fewer than 8 bits to 8, a transparent colour to alpha;
    // 16-bit samples stay 16-bit, in the machine's byte order.
    bool transform() noexcept {
        if (setjmp(state_.jump)) return false;
        png_set_expand(png_);
        if (std::endian::native == std::endian::little && png_get_bit_depth(png_, info_) == 16) png_set_swap(png_);
        png_set_interlace_handling(png_);
        png_read_update_info(png_, info_);
        return true;
    }

    bool read_rows(png_bytepp rows) noexcept {
        if (setjmp(state_.jump)) return false;
        png_read_image(png_, rows);
        return true;
    }

    PngState state_;
    std::uint64_t budget_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

}  // namespace

Opened open_png(std::string_view bytes, std::uint64_t budget) {
    auto decoder = std::make_unique<PngDecoder>(bytes, budget);
    if (!decoder->read_header()) return std::unexpected(decoder->error());
    return decoder;
}

}  // namespace tessarin::platform::codec

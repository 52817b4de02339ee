// JPEG through libjpeg. libjpeg reports an error by calling error_exit, which
// must not return: ours jumps back to the setjmp of the call into the library.
// The functions that hold a setjmp keep no object with a destructor, so that
// the jump skips none.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "platform/image_libraries.hpp"
#include "platform/picture_codec_parts.hpp"

namespace tessarin::platform::codec {

namespace {

struct JpegErrors {
    jpeg_error_mgr mgr;  // first, so that cinfo->err leads back here
    std::jmp_buf jump;
    char words[JMSG_LENGTH_MAX];
    // The words of the warning that the input ran out, when it did.
    char ended_early[JMSG_LENGTH_MAX];
};

[[noreturn]] void jpeg_fail(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->words);
    std::longjmp(errors->jump, 1);
}

// Warnings would go to stderr; most (a stray byte, extra data) leave the
// picture whole and it goes on. libjpeg reports a file cut short, or a scan
// that stops before its end, only as warnings too, and then fills the missing
// part with grey: a picture with pixels missing fails instead. The input
// running out alone is no fault (a file without its end marker): it is named
// as the cause only when pixels turn out missing.
void jpeg_warning(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF && errors->ended_early[0] == '\0')
        (*cinfo->err->format_message)(cinfo, errors->ended_early);
    if (cinfo->err->msg_code != JWRN_HIT_MARKER) return;
    if (errors->ended_early[0] == '\0') jpeg_fail(cinfo);
    std::memcpy(errors->words, errors->ended_early, sizeof errors->words);
    std::longjmp(errors->jump, 1);
}

// Nothing of libjpeg goes to stderr.
void jpeg_quiet(j_common_ptr) {}

void install(JpegErrors& errors) {
    jpeg_std_error(&errors.mgr);
    errors.mgr.error_exit = jpeg_fail;
    errors.mgr.emit_message = jpeg_warning;
    errors.mgr.output_message = jpeg_quiet;
    errors.words[0] = '\0';
    errors.ended_early[0] = '\0';
}

PictureError library_error(const JpegErrors& errors) {
    return PictureError{PictureError::Kind::library, std::string(errors.words)};
}

class JpegDecoder final : public PictureDecoder {
public:
    JpegDecoder(std::string_view bytes, std::uint64_t budget) : bytes_(bytes), budget_(budget) {
        install(errors_);
        cinfo_.err = &errors_.mgr;
    }
    ~JpegDecoder() override { jpeg_destroy_decompress(&cinfo_); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    bool read_header() noexcept {
        if (setjmp(errors_.jump)) return false;
        jpeg_create_decompress(&cinfo_);
        cinfo_.mem->max_memory_to_use = static_cast<long>(budget_);
        jpeg_mem_src(&cinfo_, reinterpret_cast<const unsigned char*>(bytes_.data()),
                     static_cast<unsigned long>(bytes_.size()));
        jpeg_read_header(&cinfo_, TRUE);
        width_ = cinfo_.image_width;
        height_ = cinfo_.image_height;
        return true;
    }

    const JpegErrors& errors() const noexcept { return errors_; }

    std::expected<Picture, PictureError> decode() override {
        const bool grey = cinfo_.jpeg_color_space == JCS_GRAYSCALE;
        const bool cmyk = cinfo_.jpeg_color_space == JCS_CMYK || cinfo_.jpeg_color_space == JCS_YCCK;
        cinfo_.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
        Picture picture;
        picture.width = width_;
        picture.height = height_;
        picture.channels = grey ? 1 : 3;
        if (auto error = over_budget(width_, height_, cmyk ? 4 : picture.channels, 1, budget_))
            return std::unexpected(std::move(*error));
        std::vector<std::uint8_t> samples(std::size_t{width_} * height_ * picture.channels);
        std::vector<std::uint8_t> cmyk_row(cmyk ? std::size_t{width_} * 4 : 0);
        if (!read_pixels(samples.data(), cmyk ? cmyk_row.data() : nullptr))
            return std::unexpected(library_error(errors_));
        picture.samples = std::move(samples);
        return picture;
    }

private:
    // CMYK as Adobe's programs write it, inverted: each channel is 255 minus the ink.
    static void cmyk_to_rgb(const std::uint8_t* in, std::uint8_t* out, std::uint32_t width) noexcept {
        for (std::uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
            const unsigned k = in[3];
            for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((in[c] * k + 127) / 255);
        }
    }

    bool read_pixels(std::uint8_t* out, std::uint8_t* cmyk_row) noexcept {
        if (setjmp(errors_.jump)) return false;
        jpeg_start_decompress(&cinfo_);
        const std::size_t stride = std::size_t{width_} * (cinfo_.out_color_space == JCS_GRAYSCALE ? 1 : 3);
        while (cinfo_.output_scanline < cinfo_.output_height) {
            const JDIMENSION y = cinfo_.output_scanline;
            JSAMPROW row = cmyk_row != nullptr ? cmyk_row : out + y * stride;
            if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1) {
                (*errors_.mgr.format_message)(reinterpret_cast<j_common_ptr>(&cinfo_), errors_.words);
                return false;
            }
            if (cmyk_row != nullptr) cmyk_to_rgb(cmyk_row, out + y * stride, width_);
        }
        return true;
    }

    std::string_view bytes_;
    std::uint64_t budget_;
    JpegErrors errors_;
    jpeg_decompress_struct cinfo_{};
};

bool compress(jpeg_compress_struct& cinfo, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height,
              int quality, unsigned char** buffer, unsigned long* size) noexcept {
    auto& errors = *reinterpret_cast<JpegErrors*>(cinfo.err);
    if (setjmp(errors.jump)) return false;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = FALSE;
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t{width} * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(rgb + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

Opened open_jpeg(std::string_view bytes, std::uint64_t budget) {
    auto decoder = std::make_unique<JpegDecoder>(bytes, budget);
    if (!decoder->read_header()) return std::unexpected(library_error(decoder->errors()));
    return decoder;
}

}  // namespace tessarin::platform::codec

namespace tessarin::platform {

std::expected<std::string, PictureError> encode_jpeg(const Picture& rgb, int quality) {
    if (const std::string& missing = jpeg_library_error(); !missing.empty())
        return std::unexpected(PictureError{PictureError::Kind::library, missing});
    const auto& samples = std::get<std::vector<std::uint8_t>>(rgb.samples);
    codec::JpegErrors errors;
    codec::install(errors);
    jpeg_compress_struct cinfo{};
    cinfo.err = &errors.mgr;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool done = codec::compress(cinfo, samples.data(), rgb.width, rgb.height, quality, &buffer, &size);
    std::expected<std::string, PictureError> out =
        done ? std::expected<std::string, PictureError>(std::string(reinterpret_cast<const char*>(buffer), size))
             : std::unexpected(codec::library_error(errors));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

}  // namespace tessarin::platform

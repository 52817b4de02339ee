/*
 * Turns a picture file into the Base64 JPEG of an ask, or into the error that refuses it.
 * read_image reads the file and checks its kind, prepare_image works on the bytes alone, and its
 * variant result is mapped to the image or to one error for each kind of failure. The pixels go
 * through a fixed order: alpha flattened, size reduced, samples made 8-bit RGB, picture turned,
 * JPEG encoded. orient depends on to_rgb8 before it, as it takes three channels of 8-bit samples.
 */
#include "src/ask/image.hpp"

#include <utility>
#include <vector>

#include "platform/base64.hpp"
#include "platform/read_file.hpp"
#include "platform/utf8_text.hpp"
#include "src/ask/exif_orientation.hpp"
#include "src/ask/lanczos_resize.hpp"

namespace tessarin::ask {

namespace {

using platform::Picture;
using platform::PictureError;

// Rounds to the nearest step: 128 gives 0, 129 gives 1 and 65535 gives 255. The largest sum,
// 16744192, fits in 32 bits.
constexpr std::uint8_t narrow(std::uint16_t v) noexcept {
    return static_cast<std::uint8_t>((v * 255u + 32767u) / 65535u);
}

// Moves 8-bit samples out of the picture, so the caller must put samples back or be done with
// them; 16-bit samples are left in place and narrowed into a new vector.
std::vector<std::uint8_t> samples8(Picture& picture) {
    if (auto* wide = std::get_if<std::vector<std::uint16_t>>(&picture.samples)) {
        std::vector<std::uint8_t> out(wide->size());
        for (std::size_t i = 0; i < wide->size(); ++i) out[i] = narrow((*wide)[i]);
        return out;
    }
    return std::move(std::get<std::vector<std::uint8_t>>(picture.samples));
}

PictureUnreadable unreadable(const PictureError& error, std::uint64_t budget) {
    // Only the budget error gets a translated message, with the budget in whole mebibytes (1 GiB
    // shows as 1024); other errors keep the codec's words.
    if (error.kind == PictureError::Kind::budget)
        return {Text::message("errors-ask-image-memory").arg("megabytes", budget / (1024 * 1024))};
    return {Text::plain(error.words)};
}

}  // namespace

std::optional<platform::PictureFormat> picture_kind(std::string_view bytes) noexcept {
    if (bytes.size() >= 3 && bytes.starts_with("\xFF\xD8\xFF")) return platform::PictureFormat::jpeg;
    if (bytes.size() >= 8 && bytes.starts_with("\x89PNG\r\n\x1A\n")) return platform::PictureFormat::png;
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        return platform::PictureFormat::webp;
    return std::nullopt;
}

Picture flatten_onto_white(const Picture& picture) {
    // samples8 may empty the picture it is given, so it works on a copy and the caller's stays
    // whole.
    Picture copy = picture;
    const std::vector<std::uint8_t> in = samples8(copy);
    const std::size_t channels = picture.channels;
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    Picture out;
    out.width = picture.width;
    out.height = picture.height;
    out.channels = 3;
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t* px = in.data() + p * channels;
        // Alpha is taken from the last channel, so the picture must have two or four channels; an
        // opaque one would have a colour read as alpha.
        const unsigned a = px[channels - 1];
        for (std::size_t c = 0; c < 3; ++c) {
            const unsigned v = channels == 2 ? px[0] : px[c];
            // The 127 rounds to nearest: v = 100 with a = 128 gives (12800 + 32385 + 127) / 255 =
            // 177. Alpha 0 gives 255, and alpha 255 gives v back.
            rgb[p * 3 + c] = static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
        }
    }
    out.samples = std::move(rgb);
    return out;
}

Picture to_rgb8(Picture picture) {
    std::vector<std::uint8_t> in = samples8(picture);
    const std::size_t channels = picture.channels;
    if (channels == 3) {
        // samples8 has taken the samples out, so they go back in even when no channel changes.
        picture.samples = std::move(in);
        return picture;
    }
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    std::vector<std::uint8_t> rgb(pixels * 3);
    for (std::size_t p = 0; p < pixels; ++p)
        for (std::size_t c = 0; c < 3; ++c) rgb[p * 3 + c] = in[p * channels + (channels < 3 ? 0 : c)];
    picture.channels = 3;
    picture.samples = std::move(rgb);
    return picture;
}

Picture orient(Picture rgb, std::uint8_t orientation) {
    // Values outside 2 to 8 return the picture untouched, which also keeps the table index below
    // in range.
    if (orientation < 2 || orientation > 8) return rgb;
    const std::uint32_t w = rgb.width, h = rgb.height;
    // Each orientation as a transposition, then mirrors along the stored picture's axes.
    struct Turn {
        bool transpose, flip_x, flip_y;
    };
    // Indexed by the orientation itself, with entry 0 as filler. Orientation 6 transposes and
    // flips y: for a stored 3 × 2 picture the output is 2 × 3, and its (0, 0) comes from stored
    // (0, 1), the bottom left, a quarter turn clockwise.
    static constexpr Turn turns[9] = {{},
                                      {false, false, false},
                                      {false, true, false},
                                      {false, true, true},
                                      {false, false, true},
                                      {true, false, false},
                                      {true, false, true},
                                      {true, true, true},
                                      {true, true, false}};
    const Turn turn = turns[orientation];
    const std::uint32_t out_w = turn.transpose ? h : w, out_h = turn.transpose ? w : h;
    // Throws std::bad_variant_access when the samples are 16-bit.
    const auto& in = std::get<std::vector<std::uint8_t>>(rgb.samples);
    std::vector<std::uint8_t> out(in.size());
    for (std::uint32_t oy = 0; oy < out_h; ++oy) {
        for (std::uint32_t ox = 0; ox < out_w; ++ox) {
            // The stored pixel that shows at (ox, oy) once the picture stands upright.
            const std::uint32_t u = turn.transpose ? oy : ox, v = turn.transpose ? ox : oy;
            const std::uint32_t sx = turn.flip_x ? w - 1 - u : u, sy = turn.flip_y ? h - 1 - v : v;
            const std::size_t from = (std::size_t{sy} * w + sx) * 3, to = (std::size_t{oy} * out_w + ox) * 3;
            for (int c = 0; c < 3; ++c) out[to + c] = in[from + c];
        }
    }
    rgb.width = out_w;
    rgb.height = out_h;
    rgb.samples = std::move(out);
    return rgb;
}

PreparedImage prepare_image(std::string_view bytes, const PictureLimits& limits) {
    // Bytes of no known kind go to the JPEG decoder, whose words say what they are not.
    const platform::PictureFormat format = picture_kind(bytes).value_or(platform::PictureFormat::jpeg);
    auto decoder = platform::open_picture_decoder(format, bytes, limits.decoder_budget);
    if (!decoder) return unreadable(decoder.error(), limits.decoder_budget);
    // Multiplied in 64 bits and judged before decode, so a picture with too many pixels is refused
    // without decoding them.
    const std::uint64_t pixels = std::uint64_t{(*decoder)->width()} * (*decoder)->height();
    if (pixels > limits.max_pixels) return PictureTooLarge{};
    const std::uint8_t orientation = exif_orientation(bytes);
    auto decoded = (*decoder)->decode();
    decoder->reset();  // the codec's own memory goes before the resize
    if (!decoded) return unreadable(decoded.error(), limits.decoder_budget);
    Picture picture = std::move(*decoded);
    // Flattened before the resize, so that colours hidden under transparent pixels are not mixed
    // into their visible neighbours.
    if (picture.has_alpha()) picture = flatten_onto_white(picture);
    const auto [width, height] = fitted_size(picture.width, picture.height, limits.longest_side);
    // Resizing comes before to_rgb8, so 16-bit samples without alpha are filtered at full depth.
    // It also comes before the turn, which then moves fewer pixels; swapping the sides leaves the
    // longest one as it was.
    if (width != picture.width || height != picture.height) picture = lanczos3_resize(picture, width, height);
    const Picture rgb = orient(to_rgb8(std::move(picture)), orientation);
    // The first quality that fits wins, a size equal to the limit included. An encoder error ends
    // the attempts at once, since only size is a reason to try a lower quality.
    for (const int quality : JPEG_QUALITIES) {
        auto jpeg = platform::encode_jpeg(rgb, quality);
        if (!jpeg) return unreadable(jpeg.error(), limits.decoder_budget);
        if (jpeg->size() <= limits.max_jpeg_bytes) return PreparedJpeg{std::move(*jpeg), quality};
    }
    return PictureTooDense{};
}

std::expected<api::AskImage, CliError> read_image(const std::string& path) {
    // Used in messages only; the file is opened by the path as given.
    const std::string shown = platform::to_valid_utf8(path, platform::Replacement::maximal_subpart);
    // Whatever the path names is read, a pipe or `<(…)` as well as a file:
    // one byte past the limit tells a larger one without reading the rest.
    auto bytes = platform::read_file(path, MAX_PICTURE_BYTES + 1);
    if (!bytes) return std::unexpected(CliError::io(IoAction::Read, shown, bytes.error()));
    if (bytes->size() > MAX_PICTURE_BYTES) return std::unexpected(image_too_large(shown));
    // Refused here, so the JPEG fallback in prepare_image is not reached from this function.
    if (!picture_kind(*bytes))
        return std::unexpected(CliError::usage(Text::message("errors-ask-image-kind").arg("path", shown))
                                   .with_hint(Text::message("errors-ask-image-kind-hint")));
    PreparedImage prepared = prepare_image(*bytes);
    // The prepared JPEG owns its bytes, so the file's, up to 128 MiB, can go before the Base64
    // text is built. clear alone would keep the capacity.
    bytes->clear();
    bytes->shrink_to_fit();
    if (auto* jpeg = std::get_if<PreparedJpeg>(&prepared))
        return api::AskImage{"image/jpeg", platform::base64_encode(jpeg->bytes)};
    // Too many pixels and too many file bytes end in the same error.
    if (std::holds_alternative<PictureTooLarge>(prepared)) return std::unexpected(image_too_large(shown));
    if (auto* bad = std::get_if<PictureUnreadable>(&prepared))
        return std::unexpected(
            CliError::usage(Text::message("errors-ask-image-unreadable").arg("path", shown).arg("reason", bad->reason))
                .with_hint(Text::message("errors-ask-image-kind-hint")));
    // Only PictureTooDense is left here. The 2 is MAX_JPEG_BYTES in mebibytes, written out, so the
    // two must change together.
    return std::unexpected(
        CliError::usage(Text::message("errors-ask-image-dense").arg("path", shown).arg("megabytes", 2))
            .with_hint(Text::message("errors-ask-image-large-hint")));
}

}  // namespace tessarin::ask

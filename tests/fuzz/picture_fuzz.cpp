// The ask's picture preparation on arbitrary bytes, under small limits so that
// one run stays cheap: it never fails without words, refuses a picture as too
// large only when its header says more pixels than the limit, and otherwise
// sends a JPEG within the byte limit, at one of the qualities tried, without
// EXIF, whose frame is the header's size fitted within the longest side and
// turned as the EXIF orientation says.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/picture_codec.hpp"
#include "src/ask/exif_orientation.hpp"
#include "src/ask/image.hpp"
#include "src/ask/lanczos_resize.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using fuzz::require;
using namespace tessarin;

namespace {

constexpr ask::PictureLimits kLimits{
    .max_pixels = 1u << 16, .decoder_budget = 256u * 1024, .longest_side = 32, .max_jpeg_bytes = 1200};

void require_words(const Text& reason) {
    if (const auto* plain = std::get_if<Text::Plain>(&reason.value())) require(!plain->text.empty());
}

/// The header's size, as the preparation's own decoder reads it; none when it cannot be read.
std::optional<std::pair<std::uint32_t, std::uint32_t>> header_size(std::string_view bytes) {
    const auto format = ask::picture_kind(bytes).value_or(platform::PictureFormat::jpeg);
    auto decoder = platform::open_picture_decoder(format, bytes, kLimits.decoder_budget);
    if (!decoder) return std::nullopt;
    return std::pair{(*decoder)->width(), (*decoder)->height()};
}

void check_sent(std::string_view input, const ask::PreparedJpeg& sent) {
    require(std::ranges::find(ask::JPEG_QUALITIES, sent.quality) != ask::JPEG_QUALITIES.end());
    require(sent.bytes.size() <= kLimits.max_jpeg_bytes);
    require(ask::picture_kind(sent.bytes) == platform::PictureFormat::jpeg);
    require(ask::exif_orientation(sent.bytes) == 1);

    const auto size = header_size(input);
    require(size.has_value());
    auto [width, height] = ask::fitted_size(size->first, size->second, kLimits.longest_side);
    if (ask::exif_orientation(input) >= 5) std::swap(width, height);
    auto decoder = platform::open_picture_decoder(platform::PictureFormat::jpeg, sent.bytes, kLimits.decoder_budget);
    require(decoder.has_value());
    const auto frame = (*decoder)->decode();
    require(frame.has_value());
    require(frame->width == width && frame->height == height && frame->channels == 3 && !frame->wide());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const ask::PreparedImage prepared = ask::prepare_image(input, kLimits);
    if (const auto* sent = std::get_if<ask::PreparedJpeg>(&prepared)) {
        check_sent(input, *sent);
    } else if (std::holds_alternative<ask::PictureTooLarge>(prepared)) {
        const auto size = header_size(input);
        require(size && std::uint64_t{size->first} * size->second > kLimits.max_pixels);
    } else if (const auto* bad = std::get_if<ask::PictureUnreadable>(&prepared)) {
        require_words(bad->reason);
    }
    return 0;
}

// The EXIF orientation reader on arbitrary bytes: as a file it gives 1 to 8,
// and the same bytes as the EXIF payload of a JPEG, a PNG and a WebP give the
// orientation that they give as a bare TIFF structure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "src/ask/exif_orientation.hpp"
#include "tests/fuzz/fuzz_checks.hpp"

using fuzz::require;

namespace {

std::string be32(std::size_t v) {
    return {char(v >> 24 & 0xFF), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

std::string le32(std::size_t v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::uint8_t as_file = tessarin::ask::exif_orientation(input);
    require(as_file >= 1 && as_file <= 8);

    const auto tiff = tessarin::ask::tiff_orientation(input);
    require(!tiff || (*tiff >= 1 && *tiff <= 8));
    const std::uint8_t expected = tiff.value_or(1);
    if (input.size() > 0xFFFF - 8 || input.starts_with(std::string_view("Exif\0\0", 6))) return 0;

    const std::string exif = std::string("Exif\0\0", 6) + std::string(input);
    std::string jpeg = "\xFF\xD8\xFF\xE1";
    jpeg += {char((exif.size() + 2) >> 8), char((exif.size() + 2) & 0xFF)};
    jpeg += exif + "\xFF\xDA";
    require(tessarin::ask::exif_orientation(jpeg) == expected);

    const std::string png = "\x89PNG\r\n\x1A\n" + be32(input.size()) + "eXIf" + std::string(input) + "CRC!";
    require(tessarin::ask::exif_orientation(png) == expected);

    const std::string webp = "RIFF" + le32(0) + "WEBP" + "EXIF" + le32(input.size()) + std::string(input);
    require(tessarin::ask::exif_orientation(webp) == expected);
    return 0;
}

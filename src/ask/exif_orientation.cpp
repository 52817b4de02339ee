/*
 * Finds the TIFF structure inside a JPEG, PNG or WebP and reads the orientation from its first
 * directory. exif_orientation chooses a walker by the file's first bytes; the walker steps over
 * segments or chunks by their stated lengths and hands back a view into the file, which
 * tiff_orientation then parses. Reads are bounded by a has check before each get, and any failure
 * on the way ends as orientation 1.
 */
#include "src/ask/exif_orientation.hpp"

#include <cstddef>

namespace tessarin::ask {

namespace {

constexpr std::string_view exif_header{"Exif\0\0", 6};

/// Reads unsigned integers of a file at positions checked against its size.
struct Bytes {
    std::string_view data;
    bool little = false;

    // Compares count with what remains instead of adding it to at, so a huge count cannot wrap
    // round. With 10 bytes, has(8, 2) holds and has(8, 3) does not.
    bool has(std::size_t at, std::size_t count) const noexcept {
        return at <= data.size() && count <= data.size() - at;
    }
    // Checks no bounds itself: has must have held for the same range. The bytes 01 02 give 0x0102,
    // or 0x0201 when little is set.
    std::uint32_t get(std::size_t at, std::size_t count) const noexcept {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const auto byte = static_cast<unsigned char>(data[at + (little ? count - 1 - i : i)]);
            v = v << 8 | byte;
        }
        return v;
    }
};

std::string_view without_exif_header(std::string_view payload) noexcept {
    return payload.starts_with(exif_header) ? payload.substr(exif_header.size()) : payload;
}

std::optional<std::string_view> jpeg_exif(std::string_view file) noexcept {
    const Bytes b{file};
    std::size_t at = 2;  // after SOI
    while (b.has(at, 2)) {
        if (b.get(at, 1) != 0xFF) return std::nullopt;
        const std::uint32_t marker = b.get(at + 1, 1);
        at += 2;
        if (marker == 0xFF) {  // fill byte
            // Goes back to the second FF, which may be the one that introduces the marker, as in
            // FF FF E1.
            at -= 1;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;          // no length
        if (marker == 0xDA || marker == 0xD9 || !b.has(at, 2)) return std::nullopt;  // the pixels begin
        const std::uint32_t length = b.get(at, 2);
        // The length counts its own two bytes; a smaller one would wrap length - 2 round.
        if (length < 2 || !b.has(at, length)) return std::nullopt;
        const std::string_view segment = file.substr(at + 2, length - 2);
        // APP1 segments also carry other data, such as XMP, so one without the header is stepped
        // over.
        if (marker == 0xE1 && segment.starts_with(exif_header)) return segment.substr(exif_header.size());
        at += length;
    }
    return std::nullopt;
}

std::optional<std::string_view> png_exif(std::string_view file) noexcept {
    const Bytes b{file};
    std::size_t at = 8;  // after the signature
    while (b.has(at, 8)) {
        const std::uint32_t length = b.get(at, 4);
        const std::string_view type = file.substr(at + 4, 4);
        if (!b.has(at + 8, std::size_t{length} + 4)) return std::nullopt;
        if (type == "eXIf") return without_exif_header(file.substr(at + 8, length));
        if (type == "IEND") return std::nullopt;
        // Length, type and checksum take 12 bytes besides the data: a 13-byte chunk at 8 is
        // followed by one at 33.
        at += std::size_t{length} + 12;
    }
    return std::nullopt;
}

std::optional<std::string_view> webp_exif(std::string_view file) noexcept {
    const Bytes b{file, true};
    std::size_t at = 12;  // after "RIFF", the length and "WEBP"
    while (b.has(at, 8)) {
        const std::string_view fourcc = file.substr(at, 4);
        const std::uint32_t length = b.get(at + 4, 4);
        if (!b.has(at + 8, length)) return std::nullopt;
        // Some writers put JPEG's "Exif\0\0" before the TIFF structure.
        if (fourcc == "EXIF") return without_exif_header(file.substr(at + 8, length));
        // Chunks are padded to even sizes, and the length leaves the pad out: 5 bytes of data
        // advance by 14.
        at += 8 + std::size_t{length} + (length & 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> tiff_orientation(std::string_view tiff) noexcept {
    Bytes b{tiff};
    if (!b.has(0, 8)) return std::nullopt;
    if (tiff.starts_with("II"))
        b.little = true;
    else if (!tiff.starts_with("MM"))
        return std::nullopt;
    if (b.get(2, 2) != 42) return std::nullopt;
    // Offsets count from the start of the TIFF structure, so the view must begin at its byte-order
    // mark.
    const std::size_t ifd = b.get(4, 4);
    if (!b.has(ifd, 2)) return std::nullopt;
    const std::uint32_t entries = b.get(ifd, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + std::size_t{i} * 12;
        if (!b.has(entry, 12)) return std::nullopt;
        if (b.get(entry, 2) != 0x0112) continue;
        const std::uint32_t type = b.get(entry + 2, 2);
        const std::uint32_t count = b.get(entry + 4, 4);
        // A SHORT as the standard has it; a LONG is read as well, being unambiguous.
        std::uint32_t value;
        // A SHORT fills only the first two bytes of the four-byte value field; read as four
        // big-endian bytes, 6 would come out as 0x00060000.
        if (type == 3 && count >= 1)
            value = b.get(entry + 8, 2);
        else if (type == 4 && count >= 1)
            value = b.get(entry + 8, 4);
        else
            return std::nullopt;
        if (value < 1 || value > 8) return std::nullopt;
        return static_cast<std::uint8_t>(value);
    }
    return std::nullopt;
}

std::uint8_t exif_orientation(std::string_view file) noexcept {
    std::optional<std::string_view> tiff;
    if (file.starts_with("\xFF\xD8"))
        tiff = jpeg_exif(file);
    else if (file.starts_with("\x89PNG\r\n\x1A\n"))
        tiff = png_exif(file);
    else if (file.size() >= 12 && file.starts_with("RIFF") && file.substr(8, 4) == "WEBP")
        tiff = webp_exif(file);
    if (!tiff) return 1;
    return tiff_orientation(*tiff).value_or(1);
}

}  // namespace tessarin::ask

/*
 * Decodes, checks, repairs, counts, trims and writes UTF-8 held in byte strings. The walking loops
 * carry a byte position: `decode_utf8` moves it only on success, so a loop built on it has to step
 * over a bad byte itself or stop. Validation, repair and counting call `utf8_scan` directly, while
 * the decoders reach it through `utf8_sequence_length`. Nothing is kept between calls, and the
 * trimming functions return views into the caller's bytes, which must outlive them.
 */
#include "platform/utf8_text.hpp"

#include <string.h>

#include <cstdint>
#include <cstring>

#include "platform/byte_blocks.hpp"

namespace tessarin::platform {

std::optional<char32_t> decode_utf8(std::string_view bytes, std::size_t& pos) noexcept {
    // ASCII, most of every text, is told here: the scan below is inlined or
    // not as the compiler sees fit for the unit this file is built in.
    if (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) return static_cast<char32_t>(bytes[pos++]);
    const std::size_t length = utf8_sequence_length(bytes, pos);
    // Zero means either the end of the text or an ill-formed sequence; the caller tells them apart
    // by comparing `pos` with the size.
    if (length == 0) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[pos + i]); };
    // The shifted mask strips the length marker from the lead byte: 0x1F, 0x0F or 0x07 for two,
    // three or four bytes. For E2 82 AC, the lead gives 2, then 0x82, then 0x20AC.
    char32_t c = length == 1 ? byte(0) : byte(0) & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
    // `byte` reads relative to `pos`, so the position may move only after the last byte is taken.
    pos += length;
    return c;
}

char32_t decode_utf8_lossy(std::string_view bytes, std::size_t& pos) noexcept {
    if (const auto c = decode_utf8(bytes, pos)) return *c;
    // The end of the text also lands here and would push `pos` past it, so callers test `pos`
    // against the size first.
    ++pos;
    return U'\uFFFD';
}

std::u32string decode_utf8_lossy(std::string_view text) {
    std::u32string out;
    // A character takes at least one byte, so the byte count is enough room for the whole result.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) out.push_back(decode_utf8_lossy(text, pos));
    return out;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    namespace blocks = byte_blocks;
    for (std::size_t pos = 0; pos < bytes.size();) {
        // ASCII, the bulk of most texts, is passed a block at a time.
        pos = blocks::pass(bytes, pos, [](const blocks::Block& b) { return b.values < 0; });
        // `utf8_scan` reads the byte at `pos` without a bounds check, so the end must be caught
        // before it.
        if (pos == bytes.size()) break;
        const Utf8Scan scan = utf8_scan(bytes, pos);
        if (!scan.valid) return false;
        pos += scan.length;
    }
    return true;
}

bool starts_as_utf16(std::string_view bytes) noexcept {
    // Neither FE nor FF occurs in well-formed UTF-8, so a match also rules that encoding out.
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

std::string to_valid_utf8(std::string_view bytes, Replacement replacement) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t run = 0;  // start of the well-formed bytes not yet copied
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Scan scan = utf8_scan(bytes, pos);
        if (scan.valid) {
            pos += scan.length;
            continue;
        }
        out.append(bytes.substr(run, pos - run));
        out.append("\xEF\xBF\xBD");
        // With E2 82 before "A", `each_byte` steps by one and writes two U+FFFD, whereas
        // `maximal_subpart` skips both bytes and writes one.
        pos += replacement == Replacement::each_byte ? 1 : scan.length;
        run = pos;
    }
    out.append(bytes.substr(run));
    return out;
}

std::size_t count_chars(std::string_view text) noexcept {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); ++n) {
        const Utf8Scan scan = utf8_scan(text, pos);
        // Stepping one byte on bad input, not `scan.length`, keeps the count equal to the size of
        // what `decode_utf8_lossy` returns.
        pos += scan.valid ? scan.length : 1;
    }
    return n;
}

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Length of the UTF-8 sequence that ends at `end` when it decodes to white space, else 0.
std::size_t white_space_before(std::string_view text, std::size_t end) noexcept {
    // Three bytes are enough, as the highest white space character is U+3000.
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        std::size_t pos = end - length;
        const auto c = decode_utf8(text, pos);
        // The sequence must finish exactly at `end`. For a space followed by a stray 80, length 2
        // decodes the space but stops one byte short, so the stray byte is not trimmed.
        if (c && pos == end) return is_white_space(*c) ? length : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space_start(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        // Decoding moves a copy, so `begin` passes a character only once it is known to be white
        // space.
        std::size_t pos = begin;
        const auto c = decode_utf8(text, pos);
        if (!c || !is_white_space(*c)) break;
        begin = pos;
    }
    return text.substr(begin);
}

std::string_view trim_white_space_end(std::string_view text) noexcept {
    std::size_t end = text.size();
    while (end > 0) {
        const std::size_t length = white_space_before(text, end);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) noexcept {
    return trim_white_space_end(trim_white_space_start(text));
}

// The value is not checked, so `c` must be a scalar value; the `kRawByte` results of
// `scalar_values` are not.
std::size_t encode_utf8(char32_t c, char (&out)[4]) noexcept {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        // U+00E9 gives C3 (0xC0 | 3) and A9 (0x80 | 0x29).
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void append_utf8(std::string& out, char32_t c) {
    char buf[4];
    // Evaluating the size argument fills `buf` before `append` reads it.
    out.append(buf, encode_utf8(c, buf));
}

std::string quoted_literal(std::string_view text) {
    std::string out = "\"";
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = decode_utf8_lossy(text, pos);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u{";
                    if (c >= 0x10) out += hex[c >> 4];
                    out += hex[c & 15];
                    out += '}';
                } else {
                    append_utf8(out, c);
                }
        }
    }
    out += '"';
    return out;
}

std::u32string scalar_values(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        if (const auto c = decode_utf8(text, pos)) {
            out.push_back(*c);
        } else {
            // The failed decode left `pos` in place, so it is advanced here. Byte FF becomes
            // 0x1100FF, above every decoded character.
            out.push_back(kRawByte + static_cast<unsigned char>(text[pos++]));
        }
    }
    return out;
}

bool contains_text(std::string_view haystack, std::string_view needle) {
    // Together with the size test below, this keeps empty views, whose data pointer may be null,
    // away from `memmem`.
    if (needle.empty()) return true;
    if (needle.size() > haystack.size()) return false;
    // glibc's memmem is linear in the worst case (two-way search).
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace tessarin::platform

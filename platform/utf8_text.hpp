#pragma once

// The one UTF-8 toolkit of the client: every decoder, validator, boundary and
// character-count test is built on `utf8_scan`. A character is one Unicode
// scalar value; well-formed means no overlong form, no surrogate and nothing
// above U+10FFFF.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessarin::platform {

/// What starts at a position: a well-formed sequence (`valid`, `length` 1 to 4)
/// or the maximal ill-formed subpart there (`length` ≥ 1, the bytes that one
/// U+FFFD stands for). `truncated` tells that the subpart is a sequence cut off by
/// the end of the text rather than by a wrong byte.
struct Utf8Scan {
    std::size_t length = 0;
    bool valid = false;
    bool truncated = false;
};

constexpr bool is_continuation_byte(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

/// Bytes in a sequence that begins with `lead`, or 0 for a byte that begins none.
constexpr std::size_t utf8_expected_length(unsigned char lead) noexcept {
    return lead < 0x80 ? 1 : lead < 0xC2 ? 0 : lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : lead <= 0xF4 ? 4 : 0;
}

/// The sequence at `pos`, which must lie inside `bytes`.
constexpr Utf8Scan utf8_scan(std::string_view bytes, std::size_t pos) noexcept {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) return {1, true, false};
    const std::size_t expected = utf8_expected_length(lead);
    if (expected == 0) return {1, false, false};
    // The second byte's range excludes overlong forms, surrogates and what lies above U+10FFFF.
    unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (std::size_t length = 1; length < expected; ++length) {
        if (pos + length >= bytes.size()) return {length, false, true};
        const auto next = static_cast<unsigned char>(bytes[pos + length]);
        if (next < low || next > high) return {length, false, false};
        low = 0x80, high = 0xBF;
    }
    return {expected, true, false};
}

/// Length of the well-formed sequence at `pos`, or 0 when none begins there
/// (also at or past the end).
constexpr std::size_t utf8_sequence_length(std::string_view bytes, std::size_t pos) noexcept {
    if (pos >= bytes.size()) return 0;
    const Utf8Scan scan = utf8_scan(bytes, pos);
    return scan.valid ? scan.length : 0;
}

/// Bytes of the character at `pos`, one for a byte that does not begin a
/// well-formed sequence: the step of a decoder that replaces each bad byte.
constexpr std::size_t utf8_char_length(std::string_view bytes, std::size_t pos) noexcept {
    const std::size_t length = utf8_sequence_length(bytes, pos);
    return length == 0 ? 1 : length;
}

/// Decodes one code point at `pos` and advances it; none on malformed input
/// (then `pos` is left unchanged).
std::optional<char32_t> decode_utf8(std::string_view bytes, std::size_t& pos) noexcept;

/// Decodes one character at `pos` and advances `pos` past it; a byte that does
/// not begin a well-formed sequence gives U+FFFD and advances by one.
char32_t decode_utf8_lossy(std::string_view bytes, std::size_t& pos) noexcept;

/// The characters of `text`, U+FFFD for each byte that begins no well-formed
/// sequence.
std::u32string decode_utf8_lossy(std::string_view text);

/// True when `bytes` is well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes) noexcept;

/// Whether the bytes begin with the byte-order mark of UTF-16 in either byte
/// order (FF FE or FE FF): text that older Windows shells write with `>`.
bool starts_as_utf16(std::string_view bytes) noexcept;

/// How a lossy conversion replaces what is not UTF-8.
enum class Replacement {
    each_byte,        ///< one U+FFFD per byte
    maximal_subpart,  ///< one U+FFFD per maximal ill-formed subpart, as the web's decoders do
};

/// What `scalar_values` gives for a byte that is not UTF-8: this plus the
/// byte, a value no character has.
inline constexpr char32_t kRawByte = 0x110000;

/// The scalar values of `text`; a byte that is not UTF-8 stands for itself
/// (`kRawByte` plus its value) so that it still counts once.
std::u32string scalar_values(std::string_view text);

/// `bytes` as well-formed UTF-8, with U+FFFD where they are not.
std::string to_valid_utf8(std::string_view bytes, Replacement replacement = Replacement::each_byte);

/// Characters in `text`, each byte that begins no well-formed sequence counting
/// as one.
std::size_t count_chars(std::string_view text) noexcept;

/// Whether `i` falls between two characters: the start and the end of the text
/// do, a position past the end does not, and otherwise a continuation byte is
/// inside a character.
constexpr bool is_char_boundary(std::string_view text, std::size_t i) noexcept {
    if (i == 0 || i == text.size()) return true;
    return i < text.size() && !is_continuation_byte(static_cast<unsigned char>(text[i]));
}

/// True for the code points of the Unicode White_Space property.
bool is_white_space(char32_t c) noexcept;

/// `text` without White_Space at either end, or at its start or end only.
/// Invalid UTF-8 is never treated as white space, so such bytes stay.
std::string_view trim_white_space(std::string_view text) noexcept;
std::string_view trim_white_space_start(std::string_view text) noexcept;
std::string_view trim_white_space_end(std::string_view text) noexcept;

/// True when `needle` occurs in `haystack` as a run of bytes (case-sensitive;
/// an empty needle always does).
bool contains_text(std::string_view haystack, std::string_view needle);

/// `text` as a quoted string literal, so that what it holds is visible:
/// between double quotes, `"` and `\` escaped by a backslash, tab, carriage
/// return and line feed as \t \r \n, other control characters as \u{hex};
/// bytes that are not UTF-8 become U+FFFD.
std::string quoted_literal(std::string_view text);

/// Appends the UTF-8 form of `c` to `out`.
void append_utf8(std::string& out, char32_t c);

/// Writes the UTF-8 form of `c` into `out` and gives its length.
std::size_t encode_utf8(char32_t c, char (&out)[4]) noexcept;

}  // namespace tessarin::platform

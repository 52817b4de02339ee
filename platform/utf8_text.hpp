#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessarin::platform {

/// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes) noexcept;

/// True for the code points of the Unicode White_Space property.
bool is_white_space(char32_t c) noexcept;

/// `text` without White_Space at either end. Invalid UTF-8 is never treated as
/// white space, so such bytes stay.
std::string_view trim_white_space(std::string_view text) noexcept;

/// Decodes one code point at `pos` and advances it; none on malformed input
/// (then `pos` is left unchanged).
std::optional<char32_t> decode_utf8(std::string_view bytes, std::size_t& pos) noexcept;

/// Appends the UTF-8 form of `c` to `out`.
void append_utf8(std::string& out, char32_t c);

/// `bytes` as text: each maximal ill-formed subsequence becomes one U+FFFD,
/// the way a decoder without a byte-order mark reads it.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tessarin::platform

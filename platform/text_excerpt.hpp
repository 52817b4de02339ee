#pragma once

// The start of a text that may be of any length, as an error quotes it.

#include <cstddef>
#include <string_view>

namespace tessarin::platform {

/// The first `max_chars` characters of `text` (all of it when it has no
/// more), each byte that begins no well-formed sequence counting as one: a
/// cut never splits a character.
std::string_view first_chars(std::string_view text, std::size_t max_chars) noexcept;

}  // namespace tessarin::platform

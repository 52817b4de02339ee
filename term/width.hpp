#pragma once

#include <cstddef>
#include <string_view>

namespace tessarin::term {

/// Terminal columns of one character: 0 for C0 and C1 controls, 1 for the
/// rest of ASCII, else its Unicode width (wide 2, zero-width 0, ambiguous 1).
std::size_t display_width(char32_t c) noexcept;

/// Terminal columns of a text, the sum over its characters; a byte that is
/// not UTF-8 counts 1.
std::size_t display_width(std::string_view text) noexcept;

}  // namespace tessarin::term

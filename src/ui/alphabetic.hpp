#pragma once

// Which characters spell words: the Unicode Alphabetic and Numeric
// properties, for the compact lines' labels and the TeX converter's
// operands and accents.

namespace tessarin::ui {

/// Unicode Alphabetic: letters of any script, letter numbers (Ⅻ) and the
/// marks that spell words with them (vowel signs, circled letters).
bool is_alphabetic(char32_t c) noexcept;

/// Unicode Alphabetic or Numeric: `is_alphabetic` and the digits and other
/// numbers of any script.
bool is_alphanumeric(char32_t c) noexcept;

}  // namespace tessarin::ui

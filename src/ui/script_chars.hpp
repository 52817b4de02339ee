#pragma once

// The Unicode superscript and subscript forms of the few characters that have
// one. The expression layout and the TeX converter write scripts with them.

#include <optional>

namespace tessarin::ui {

/// ⁰ to ⁹ for the digits, ⁺ ⁻ ⁼ ⁽ ⁾ for + - (and −) = ( ), and ⁱ ⁿ ˣ for i n x;
/// none for any other character.
std::optional<char32_t> superscript_char(char32_t c) noexcept;

/// ₀ to ₉ for the digits, ₊ ₋ ₌ ₍ ₎ for + - (and −) = ( ), and the letters
/// a e h i j k l m n o p r s t u v x as ₐ ₑ ₕ ᵢ ⱼ ₖ ₗ ₘ ₙ ₒ ₚ ᵣ ₛ ₜ ᵤ ᵥ ₓ; none
/// for any other character.
std::optional<char32_t> subscript_char(char32_t c) noexcept;

/// Whether `c` is one of the forms that `superscript_char` gives (² is).
bool is_superscript_form(char32_t c) noexcept;

/// Whether `c` is one of the forms that `subscript_char` gives (ᵥ is).
bool is_subscript_form(char32_t c) noexcept;

}  // namespace tessarin::ui

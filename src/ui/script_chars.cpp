#include "src/ui/script_chars.hpp"

namespace tessarin::ui {

namespace {

constexpr char32_t kSuperDigits[] = {U'⁰', U'¹', U'²', U'³', U'⁴', U'⁵', U'⁶', U'⁷', U'⁸', U'⁹'};
constexpr char32_t kSubDigits[] = {U'₀', U'₁', U'₂', U'₃', U'₄', U'₅', U'₆', U'₇', U'₈', U'₉'};

}  // namespace

std::optional<char32_t> superscript_char(char32_t c) noexcept {
    if (c >= U'0' && c <= U'9') return kSuperDigits[c - U'0'];
    switch (c) {
        case U'+': return U'⁺';
        case U'-':
        case U'−': return U'⁻';
        case U'=': return U'⁼';
        case U'(': return U'⁽';
        case U')': return U'⁾';
        case U'i': return U'ⁱ';
        case U'n': return U'ⁿ';
        case U'x': return U'ˣ';
        default: return std::nullopt;
    }
}

std::optional<char32_t> subscript_char(char32_t c) noexcept {
    if (c >= U'0' && c <= U'9') return kSubDigits[c - U'0'];
    switch (c) {
        case U'+': return U'₊';
        case U'-':
        case U'−': return U'₋';
        case U'=': return U'₌';
        case U'(': return U'₍';
        case U')': return U'₎';
        case U'a': return U'ₐ';
        case U'e': return U'ₑ';
        case U'h': return U'ₕ';
        case U'i': return U'ᵢ';
        case U'j': return U'ⱼ';
        case U'k': return U'ₖ';
        case U'l': return U'ₗ';
        case U'm': return U'ₘ';
        case U'n': return U'ₙ';
        case U'o': return U'ₒ';
        case U'p': return U'ₚ';
        case U'r': return U'ᵣ';
        case U's': return U'ₛ';
        case U't': return U'ₜ';
        case U'u': return U'ᵤ';
        case U'v': return U'ᵥ';
        case U'x': return U'ₓ';
        default: return std::nullopt;
    }
}

}  // namespace tessarin::ui

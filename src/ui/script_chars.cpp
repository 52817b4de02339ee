/*
 * Looks single characters up in two fixed tables that pair a plain character with its raised or
 * lowered form. The same tables answer the reverse question, whether a character is such a form,
 * so an entry added to one is known to both lookups at once.
 */
#include "src/ui/script_chars.hpp"

#include <utility>

namespace tessarin::ui {

namespace {

using ScriptForm = std::pair<char32_t, char32_t>;

// The hyphen and the minus sign share the form ⁻, so a form does not name one plain character;
// that is why the reverse lookup only says yes or no.
constexpr ScriptForm kSuperscripts[] = {
    {U'0', U'⁰'}, {U'1', U'¹'}, {U'2', U'²'}, {U'3', U'³'}, {U'4', U'⁴'}, {U'5', U'⁵'}, {U'6', U'⁶'},
    {U'7', U'⁷'}, {U'8', U'⁸'}, {U'9', U'⁹'}, {U'+', U'⁺'}, {U'-', U'⁻'}, {U'−', U'⁻'}, {U'=', U'⁼'},
    {U'(', U'⁽'}, {U')', U'⁾'}, {U'i', U'ⁱ'}, {U'n', U'ⁿ'}, {U'x', U'ˣ'},
};

constexpr ScriptForm kSubscripts[] = {
    {U'0', U'₀'}, {U'1', U'₁'}, {U'2', U'₂'}, {U'3', U'₃'}, {U'4', U'₄'}, {U'5', U'₅'}, {U'6', U'₆'},
    {U'7', U'₇'}, {U'8', U'₈'}, {U'9', U'₉'}, {U'+', U'₊'}, {U'-', U'₋'}, {U'−', U'₋'}, {U'=', U'₌'},
    {U'(', U'₍'}, {U')', U'₎'}, {U'a', U'ₐ'}, {U'e', U'ₑ'}, {U'h', U'ₕ'}, {U'i', U'ᵢ'}, {U'j', U'ⱼ'},
    {U'k', U'ₖ'}, {U'l', U'ₗ'}, {U'm', U'ₘ'}, {U'n', U'ₙ'}, {U'o', U'ₒ'}, {U'p', U'ₚ'}, {U'r', U'ᵣ'},
    {U's', U'ₛ'}, {U't', U'ₜ'}, {U'u', U'ᵤ'}, {U'v', U'ᵥ'}, {U'x', U'ₓ'},
};

template <std::size_t N>
std::optional<char32_t> form_of(const ScriptForm (&forms)[N], char32_t c) noexcept {
    for (const auto& [plain, script] : forms) {
        if (plain == c) return script;
    }
    return std::nullopt;
}

// Compares the second of each pair: ² is found, 2 is not.
template <std::size_t N>
bool is_form(const ScriptForm (&forms)[N], char32_t c) noexcept {
    for (const auto& form : forms) {
        if (form.second == c) return true;
    }
    return false;
}

}  // namespace

std::optional<char32_t> superscript_char(char32_t c) noexcept { return form_of(kSuperscripts, c); }

std::optional<char32_t> subscript_char(char32_t c) noexcept { return form_of(kSubscripts, c); }

bool is_superscript_form(char32_t c) noexcept { return is_form(kSuperscripts, c); }

bool is_subscript_form(char32_t c) noexcept { return is_form(kSubscripts, c); }

}  // namespace tessarin::ui

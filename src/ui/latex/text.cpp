/*
 * Builds the pieces of the converter's output from UTF-8 text: raised and lowered scripts,
 * blackboard letters, marked letters and one-line fractions. The loops that go character by
 * character advance through `next_char`, so they share one treatment of malformed bytes. No state
 * is kept between calls, and each string function returns a new string. Where Unicode has no
 * raised or lowered form, the script code falls back to "^" or "_" notation.
 */
#include "src/ui/latex/text.hpp"

#include "platform/utf8_text.hpp"
#include "src/ui/alphabetic.hpp"
#include "src/ui/script_chars.hpp"

namespace tessarin::ui::latex {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kPrime = U'′';

std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) next_char(text, pos);
    return count;
}

/// Whether every character of `text` passes `keep`.
template <typename Keep>
bool all_chars(std::string_view text, Keep keep) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (!keep(next_char(text, pos))) return false;
    }
    return true;
}

/// Whether the opening parenthesis of `text` (which begins with "(" and ends
/// with ")") is closed by its last character and by no earlier one.
bool wholly_enclosed(std::string_view text) {
    // Comparing bytes is enough, since an ASCII parenthesis cannot occur inside a longer UTF-8
    // character. In "(a)(b)" the depth is back at 0 on the third byte, before the end, so the
    // answer is false; "((a)" ends at depth 1 and fails as well.
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')' && --depth == 0 && i + 1 < text.size()) {
            return false;
        }
    }
    return depth == 0;
}

}  // namespace

char32_t next_char(std::string_view text, std::size_t& pos) noexcept {
    if (const auto c = platform::decode_utf8(text, pos)) return *c;
    // Without this step a loop over malformed text would stay on the same byte forever.
    ++pos;
    return kReplacement;
}

std::string script_text(std::string_view text, bool superscript) {
    const std::string_view trimmed = platform::trim_white_space(text);
    std::string out;
    for (std::size_t pos = 0; pos < trimmed.size();) {
        const char32_t c = next_char(trimmed, pos);
        if (const auto mapped = superscript ? superscript_char(c) : subscript_char(c)) {
            platform::append_utf8(out, *mapped);
        } else if (superscript ? is_superscript_form(c) : is_subscript_form(c)) {
            platform::append_utf8(out, c);
        } else {
            // The assignment discards what was converted so far, so a script is never half raised:
            // "2y" has already given ² when y turns out to have no form, and the result is
            // "^(2y)".
            out = superscript ? "^" : "_";
            if (char_count(trimmed) == 1) return out.append(trimmed);
            return out.append("(").append(trimmed).append(")");
        }
    }
    return out;
}

std::string blackboard(std::string_view text) {
    const std::string_view trimmed = platform::trim_white_space(text);
    // One byte means one ASCII character, so "RR" comes back merely trimmed.
    if (trimmed.size() == 1) {
        switch (trimmed.front()) {
            case 'C':
                return "ℂ";
            case 'N':
                return "ℕ";
            case 'P':
                return "ℙ";
            case 'Q':
                return "ℚ";
            case 'R':
                return "ℝ";
            case 'Z':
                return "ℤ";
            default:
                break;
        }
    }
    return std::string(trimmed);
}

std::string add_combining_mark(std::string_view text, char32_t mark) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = next_char(text, pos);
        platform::append_utf8(out, c);
        if (is_alphanumeric(c)) platform::append_utf8(out, mark);
    }
    return out;
}

std::string wrap_operand(std::string_view text) {
    const std::string_view trimmed = platform::trim_white_space(text);
    if (trimmed.empty()) return "()";
    if (trimmed.front() == '(' && trimmed.back() == ')') {
        // When this fails, as for "(a)(b)", control goes on to the last line and gives "((a)(b))".
        if (wholly_enclosed(trimmed)) return std::string(trimmed);
    } else if (all_chars(trimmed, [](char32_t c) { return (c >= U'0' && c <= U'9') || c == U'.'; }) ||
               all_chars(trimmed, [](char32_t c) { return is_alphabetic(c) || c == kPrime; })) {
        return std::string(trimmed);
    }
    // Counted in characters because a lone symbol such as "∞" takes three bytes.
    if (char_count(trimmed) == 1) return std::string(trimmed);
    return "(" + std::string(trimmed) + ")";
}

std::string linear_fraction(std::string_view numerator, std::string_view denominator) {
    // Wrapping keeps nested fractions unambiguous: "1/2" over "3" gives "(1/2)/3".
    return wrap_operand(numerator) + "/" + wrap_operand(denominator);
}

}  // namespace tessarin::ui::latex

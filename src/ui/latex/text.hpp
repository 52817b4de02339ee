#pragma once

// The small text operations the TeX converter builds its output with:
// scripts, blackboard letters, accents, and operands of fractions and roots.
// All of them read and write UTF-8 character by character.

#include <string>
#include <string_view>

namespace tessarin::ui::latex {

/// The character that starts at `pos`, which moves past it; a byte that
/// starts no UTF-8 character reads as U+FFFD and moves `pos` by one.
char32_t next_char(std::string_view text, std::size_t& pos) noexcept;

/// `text` trimmed of white space, each character in its superscript (or
/// subscript) form, one already in that form kept: "2n" gives "²ⁿ". When a
/// character has no such form, "^" (or "_") and the trimmed text, in
/// parentheses when it is more than one character: "^y", "^(ab)". A blank
/// text gives "".
std::string script_text(std::string_view text, bool superscript);

/// The argument of \mathbb trimmed; a lone C, N, P, Q, R or Z as ℂ ℕ ℙ ℚ ℝ ℤ.
std::string blackboard(std::string_view text);

/// `text` with `mark` (a combining character) after every alphanumeric
/// character: "x+1" with U+0304 gives "x̄+1̄".
std::string add_combining_mark(std::string_view text, char32_t mark);

/// One part of a fraction or a root's radicand, trimmed, in parentheses
/// unless it is a number ("12.5"), a word of letters and primes ("x′"), one
/// character, or wholly enclosed by one pair of parentheses; "" gives "()".
std::string wrap_operand(std::string_view text);

/// The fraction on one line: each operand as `wrap_operand` gives it, with
/// "/" between them: (a+b)/2.
std::string linear_fraction(std::string_view numerator, std::string_view denominator);

}  // namespace tessarin::ui::latex

#pragma once

// Names, scripts, powers, roots and big operators: names as symbols (pi as π,
// x_1 as x₁, inf as ∞), exponents as superscripts (x², sin²(x)), fractional
// exponents as radicals (∛x), bounds over and under ∑ and ∏ or as scripts.
// Whatever Unicode scripts cannot express falls back to plain characters.

#include <optional>
#include <string_view>
#include <utility>

#include "src/ui/math/layout.hpp"

namespace tessarin::ui::math {

/// The box of a name: raw names as written without class; inf, infinity and
/// neg_inf as ∞ and −∞; Greek letter names as the letter; x_12 as x₁₂ when
/// every character after the first underscore has a subscript form.
MathBox layout_name(const syntax::Identifier& name);

/// The one-row `box` in superscript (or subscript) characters, spaces
/// dropped and classes kept; none for a taller box or a character without
/// such a form (a script character itself has none).
std::optional<MathBox> script_text(const MathBox& box, bool superscript);

/// A Power node: a root for the exponent 1/n, sin²(x) for the bare
/// functions, a superscript, else "^" and the exponent.
MathBox layout_power(const MathContext& ctx, const syntax::Expr& base, const syntax::Expr& exponent);

/// The root of `radicand`, of index `index` (square root without one): √, ∛,
/// ∜ or a superscript index before √; the power form x^(1/k) when the index
/// has no superscript form.
MathBox layout_root(const MathContext& ctx, const syntax::Expr& radicand, const syntax::Expr* index);

/// `sign` (∑ or ∏) with each bound over and under it (stacked) or as scripts
/// (one-line), then the body; none without bounds or with a bound that is
/// neither a name nor name = value (or name = low..high).
std::optional<MathBox> layout_big_operator(const MathContext& ctx, std::string_view sign, const syntax::Expr& body,
                                           Nodes bounds);

/// The lower bound box of `variable` and its `bound` (the variable alone when
/// `bound` is absent; "= value" after it, spaced or not) and, for a range, the
/// upper bound box.
std::pair<MathBox, std::optional<MathBox>> layout_bounds(const MathContext& ctx, const syntax::Identifier& variable,
                                                         const syntax::Expr* bound, bool spaced);

/// `base` with the lower and then the upper script after it, each in script
/// characters when it has them, else "_" or "^" and the script in brackets.
MathBox attach_scripts(MathBox base, std::optional<MathBox> lower, std::optional<MathBox> upper);

}  // namespace tessarin::ui::math

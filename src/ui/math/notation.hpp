#pragma once

// The mathematical notations of particular calls and of matrices: eˣ, |x|,
// ⌊x⌋, roots and big operators by name, binomial columns, lim with its arrow,
// Leibniz derivatives, integral signs with bounds and differentials. Each may
// decline, and the layout then takes the plain call or list form.

#include <cstddef>
#include <optional>
#include <string_view>

#include "src/ui/math/layout.hpp"

namespace tessarin::ui::math {

/// The notation of a call of `name` (not raw) with `args`, or none. The name
/// is matched exactly and with its argument count; arguments of another shape
/// than the notation reads give none.
std::optional<MathBox> layout_notation_call(const MathContext& ctx, std::string_view name, Nodes args);

/// A list of equal rows as a matrix (stacked mode only): cells aligned right,
/// two columns apart, between square brackets; none when a cell is not one
/// row high.
std::optional<MathBox> layout_matrix(const MathContext& ctx, Nodes rows);

}  // namespace tessarin::ui::math

#pragma once

// The mathematical notations of particular calls and of matrices. Each may
// decline, and the layout then takes the plain call or list form.

#include <optional>
#include <string_view>

#include "src/ui/math/layout.hpp"

namespace tessarin::ui::math {

/// The notation of a call of `name` (not raw) with `args`, or none.
std::optional<MathBox> layout_notation_call(const MathContext& ctx, std::string_view name, Nodes args);

/// A list of equal rows as a matrix (stacked mode only), or none.
std::optional<MathBox> layout_matrix(const MathContext& ctx, Nodes rows);

}  // namespace tessarin::ui::math

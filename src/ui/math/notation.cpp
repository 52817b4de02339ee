#include "src/ui/math/notation.hpp"

namespace tessarin::ui::math {

// No call or list has a notation of its own yet: all take their plain forms.

std::optional<MathBox> layout_notation_call(const MathContext&, std::string_view, Nodes) { return std::nullopt; }

std::optional<MathBox> layout_matrix(const MathContext&, Nodes) { return std::nullopt; }

}  // namespace tessarin::ui::math

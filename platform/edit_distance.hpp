#pragma once

// How far apart two names are, counted in characters.

#include <cstddef>
#include <string_view>

namespace tessarin::platform {

/// The Levenshtein distance over Unicode scalar values (`scalar_values`):
/// insertion, deletion and substitution cost 1 each; a transposition costs 2.
std::size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace tessarin::platform

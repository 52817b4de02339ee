#pragma once

// How far apart two names are, counted in characters.

#include <cstddef>
#include <string_view>
#include <vector>

namespace tessarin::platform {

/// The Levenshtein distance over Unicode scalar values (`scalar_values`):
/// insertion, deletion and substitution cost 1 each; a transposition costs 2.
std::size_t edit_distance(std::string_view a, std::string_view b);

/// The distance of `edit_distance` between two texts' scalar values when it is
/// at most `bound`, else `bound` + 1. Only the cells within `bound` of the
/// diagonal can lie on a path that cheap, so only those are computed, in `row`
/// (reused between calls, so that measuring one name against many allocates once).
std::size_t edit_distance_within(std::u32string_view a, std::u32string_view b, std::size_t bound,
                                 std::vector<std::size_t>& row);

}  // namespace tessarin::platform

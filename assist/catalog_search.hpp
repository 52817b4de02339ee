#pragma once

// Free-text search over the function catalogue: names and aliases by prefix,
// containment or a small edit distance, else summaries by containment.

#include <optional>
#include <string_view>
#include <vector>

#include "assist/catalog.hpp"

namespace tessarin::assist {

/// The score of `entry` for the already lower-cased search text `lowered`,
/// lower is better: 0 a name or alias starts with it, 1 one contains it, 2 to 4
/// one is within edit distance 2 (and 2 characters of length), 8 only the
/// summary contains it. None for no match, and always for `Internal` entries.
std::optional<unsigned> search_score(const FunctionInfo& entry, std::string_view lowered);

/// The entries of `function_catalog` that match `text` (lower-cased here),
/// ordered by score, then Core before the rest, then name; empty when none does.
std::vector<const FunctionInfo*> search_catalog(std::string_view text);

}  // namespace tessarin::assist

#pragma once

// Usage lines of built-in functions, such as "series(f, x = a, order = n)",
// rendered from the built-in table for the checker's messages and hints.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::syntax {

/// How the built-in filed under canonical name `canonical` is called with `count`
/// arguments, written with the entry's own name (`log` with 1 gives "ln(z)").
/// With `more`, a last "..." position follows. A name that is no canonical name
/// gives the name followed by "(...)".
std::string format_usage(std::string_view canonical, std::uint64_t count, bool more);

/// The usage lines for every count from `least` to `most`: one line per count in
/// increasing order; one line ending in "..." when `most` is `kUnbounded`; none
/// when `most` is below `least`.
std::vector<std::string> usage_for_counts(std::string_view canonical, std::uint64_t least, std::uint64_t most);

/// The lines of `usage_for_counts` in one text: "a", "a or b", "a, b or c";
/// empty when there is no line.
std::string usage_summary(std::string_view canonical, std::uint64_t least, std::uint64_t most);

}  // namespace tessarin::syntax

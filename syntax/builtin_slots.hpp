#pragma once

// How the built-ins' argument positions and counts are written: a header of
// its own, so that the generated rows (builtin_data.hpp) name them without the
// look-ups of builtins.hpp.

#include <cstdint>
#include <limits>
#include <string_view>

namespace tessarin::syntax {

/// The "most" of an argument-count range that has no upper bound.
inline constexpr std::uint64_t kUnbounded = std::numeric_limits<std::uint64_t>::max();

/// The kind of one argument position of a built-in. `Keyword` and
/// `PointWithKeyword` carry the keyword name; the other kinds carry nothing.
struct SlotKind {
    enum Tag : std::uint8_t {
        Positional,        ///< an ordinary argument
        Keyword,           ///< `keyword = value`
        Iterator,          ///< an iteration range such as `x = a..b`
        PointWithKeyword,  ///< an expansion point followed by `keyword = value`
        Point,             ///< an expansion or limit point `x = a`
        Variables,         ///< one or more variables to solve for, integrate over or vary
        VariableList,      ///< a bracketed list of local variables
        Variable,          ///< one more differentiation variable
    };

    Tag tag = Positional;
    std::string_view keyword{};  ///< the keyword name of `Keyword` and `PointWithKeyword`

    /// True for `Keyword` and `PointWithKeyword` slots that take keyword `w`.
    constexpr bool takes_keyword(std::string_view w) const {
        return (tag == Keyword || tag == PointWithKeyword) && keyword == w;
    }
    constexpr bool operator==(const SlotKind&) const = default;
};

}  // namespace tessarin::syntax

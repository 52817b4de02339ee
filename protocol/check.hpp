#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/enum.hpp"

namespace tessarin::protocol {

/// How strongly an answer was verified; declared strongest first.
enum class CheckKind : std::uint8_t { exact_residual, pullback_identity, numeric, by_construction, unknown };

template <>
struct Enum<CheckKind> : EnumTraits<CheckKind, Enum<CheckKind>> {
    static constexpr CheckKind catch_all = CheckKind::unknown;
    static constexpr std::string_view schema_name = "CheckKind";
    static constexpr std::string_view description = "How strongly an answer was verified, strongest first.";
    static constexpr std::array<EnumEntry<CheckKind>, 5> names{{
        {CheckKind::exact_residual, "exact_residual", "Substituting the answer left exactly zero."},
        {CheckKind::pullback_identity, "pullback_identity", "A chain-rule identity."},
        {CheckKind::numeric, "numeric", "Passed a sampled numeric check (`points` says how many)."},
        {CheckKind::by_construction, "by_construction", "A named theorem was applied without recomputation."},
        {CheckKind::unknown, "unknown"},
    }};
};

/// The verification of an answer, of a derivation or of an alternative.
struct Check {
    CheckKind kind = CheckKind::unknown;
    /// How many sampled points a `numeric` check passed.
    std::optional<std::uint32_t> points{};

    bool operator==(const Check&) const = default;
};

}  // namespace tessarin::protocol

#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace pavek {

/// A semantic version (SemVer 2.0.0): three numbers, the pre-release and the
/// build metadata, each of the last two kept as its dot-separated text (empty
/// when absent). Ordered as releases are: numbers, then a version without a
/// pre-release above one with it, then the build metadata, where having it
/// ranks above not having it. Equal only when all five parts are.
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;
    std::string build;

    /// Strict SemVer 2.0.0 syntax; the error says what is wrong.
    static std::expected<SemVer, std::string> parse(std::string_view text);

    /// "1.2.3", then "-" and the pre-release, then "+" and the build metadata.
    std::string to_string() const;

    friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
    friend bool operator==(const SemVer& a, const SemVer& b) = default;
};

}  // namespace pavek

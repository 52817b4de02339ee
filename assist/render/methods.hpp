#pragma once

// The built-in catalogue of method and rule ids: what the service names the
// steps of a derivation and the derivations themselves by. Constant data.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessarin::assist {

enum class MethodKind : std::uint8_t { rule, algorithm, fallback };

/// What kind of value a step binds under a name.
enum class BindKind : std::uint8_t { expression, symbol, equation, matrix, number, form, direction, list, unknown };

/// The name and kind of one bound value.
struct BindSpec {
    std::string_view name;
    BindKind kind = BindKind::unknown;
};

/// A text in two forms: values in backticks, and TeX in dollar signs.
struct MethodText {
    std::string_view words;
    std::string_view tex;
};

/// One entry of the catalogue; field names are the keys the `methods` command prints.
struct MethodInfo {
    std::string_view id;
    std::string_view name;
    MethodKind kind = MethodKind::rule;
    /// A step of this rule is bookkeeping and may be folded away.
    bool routine = false;
    /// The bound names in the order they are shown.
    std::span<const std::string_view> binds{};
    std::span<const BindSpec> kinds{};
    std::optional<MethodText> template_text{};
    std::optional<MethodText> why{};
    std::optional<std::string_view> formula{};
};

inline constexpr std::size_t METHOD_COUNT = 251;

/// Every id in its fixed order; the last one is `engine`. Made on first use.
const std::array<MethodInfo, METHOD_COUNT>& methods();

/// The entry whose id equals `id` byte for byte, or none.
const MethodInfo* find_method(std::string_view id);

/// "Integration by parts (integrate.parts)"; an id the catalogue lacks as it stands.
std::string rule_title(std::string_view id);

std::string_view method_kind_name(MethodKind kind);
std::string_view bind_kind_name(BindKind kind);

}  // namespace tessarin::assist

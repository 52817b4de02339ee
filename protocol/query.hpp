#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/effort.hpp"
#include "protocol/enum.hpp"

namespace tessarin::protocol {

/// The most alternative derivations a request may ask for (1 or more only
/// together with `steps`); the service refuses more.
inline constexpr std::uint8_t MAX_ALTERNATIVES = 2;

/// A rendering of an expression. Only requests carry it, so it has no
/// catch-all: any other name is refused.
enum class Format : std::uint8_t { input, tex };

template <>
struct Enum<Format> : EnumTraits<Format, Enum<Format>> {
    static constexpr std::string_view schema_name = "Format";
    static constexpr std::string_view description = "A rendering of an expression.";
    static constexpr std::array<EnumEntry<Format>, 2> names{{
        {Format::input, "input", "The engine's surface syntax; it can be sent back as a query."},
        {Format::tex, "tex", "LaTeX for display. Not accepted as input."},
    }};

    /// The renderings of a request that names none: just `input`.
    static std::vector<Format> default_list() { return {Format::input}; }
};

/// One expression in the renderings the request asked for; either may be absent.
struct Rendered {
    std::optional<std::string> input{};
    std::optional<std::string> tex{};

    bool operator==(const Rendered&) const = default;
};

/// The body of POST /v1/query. A request with `query` alone leaves effort and
/// sampling to the service, asks for no derivation and renders as input.
struct QueryRequest {
    std::string query{};
    std::optional<EffortChoice> effort{};
    bool steps = false;
    /// Empty is a value of its own (no renderings), distinct from the default.
    std::vector<Format> format = Enum<Format>::default_list();
    /// Tri-state: only `false` changes anything (keeps the query out of the samples).
    std::optional<bool> improve{};
    /// Any u8 is carried; the service refuses more than MAX_ALTERNATIVES or any without `steps`.
    std::optional<std::uint8_t> alternatives{};
    bool allow_unknown = false;

    bool operator==(const QueryRequest&) const = default;
};

}  // namespace tessarin::protocol

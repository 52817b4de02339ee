#pragma once

// Findings of a syntax check as the service sends them in the details of an
// error (the local checker's findings have the same shape), and the verdict
// names of a step check. Read by the generic readers through the field
// tables below.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "protocol/codec.hpp"
#include "protocol/enum.hpp"

namespace tessarin::protocol {

/// How much a finding weighs.
enum class Severity : std::uint8_t { error, warning, hint, unknown };

template <>
struct Enum<Severity> : EnumTraits<Severity, Enum<Severity>> {
    static constexpr Severity catch_all = Severity::unknown;
    static constexpr std::array<EnumEntry<Severity>, 4> names{{
        {Severity::error, "error"},
        {Severity::warning, "warning"},
        {Severity::hint, "hint"},
        {Severity::unknown, "unknown"},
    }};
};

/// The verdict of a step check on the line it was given.
enum class StepVerdict : std::uint8_t { current, later, equivalent, unmatched, different, undecided, unknown };

template <>
struct Enum<StepVerdict> : EnumTraits<StepVerdict, Enum<StepVerdict>> {
    static constexpr StepVerdict catch_all = StepVerdict::unknown;
    static constexpr std::array<EnumEntry<StepVerdict>, 7> names{{
        {StepVerdict::current, "current"},
        {StepVerdict::later, "later"},
        {StepVerdict::equivalent, "equivalent"},
        {StepVerdict::unmatched, "unmatched"},
        {StepVerdict::different, "different"},
        {StepVerdict::undecided, "undecided"},
        {StepVerdict::unknown, "unknown"},
    }};
};

/// What a step check's verdict rests on.
enum class Evidence : std::uint8_t { identical, canonical, exact, value, equation, witness, shape, sampled, unknown };

template <>
struct Enum<Evidence> : EnumTraits<Evidence, Enum<Evidence>> {
    static constexpr Evidence catch_all = Evidence::unknown;
    static constexpr std::array<EnumEntry<Evidence>, 9> names{{
        {Evidence::identical, "identical"},
        {Evidence::canonical, "canonical"},
        {Evidence::exact, "exact"},
        {Evidence::value, "value"},
        {Evidence::equation, "equation"},
        {Evidence::witness, "witness"},
        {Evidence::shape, "shape"},
        {Evidence::sampled, "sampled"},
        {Evidence::unknown, "unknown"},
    }};
};

/// A range of the query text, as byte offsets. Read from the service
/// unchanged: `start` may exceed `end`, and either may lie past the end of
/// the text. Whoever slices query text with a span must check both bounds
/// (and character boundaries) first.
struct Span {
    std::uint32_t start = 0;
    std::uint32_t end = 0;

    static constexpr std::string_view json_name = "Span";
    static constexpr auto json_fields() {
        return std::tuple{codec::field("start", &Span::start), codec::field("end", &Span::end)};
    }

    bool operator==(const Span&) const = default;
};

/// Named arguments, in ascending byte order of the names.
using StringMap = std::map<std::string, std::string>;

/// An edit that a finding offers: `replacement` takes the place of `span`
/// (the same bounds warning as for `Span` applies).
struct Fix {
    std::string title{};
    Span span{};
    std::string replacement{};
    std::optional<std::string> code{};
    StringMap args{};

    static constexpr std::string_view json_name = "Fix";
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("title", &Fix::title),
            codec::field("span", &Fix::span),
            codec::field("replacement", &Fix::replacement),
            codec::field("code", &Fix::code, codec::optional),
            codec::field("args", &Fix::args, codec::defaulted),
        };
    }

    bool operator==(const Fix&) const = default;
};

/// One finding: in `details.diagnostics` of a syntax error.
struct Diagnostic {
    Severity severity = Severity::error;
    std::string code{};
    std::string message{};
    Span span{};
    std::optional<std::string> hint{};
    std::vector<Fix> fixes{};
    /// The whole message key.
    std::optional<std::string> id{};
    StringMap args{};

    static constexpr std::string_view json_name = "Diagnostic";
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("severity", &Diagnostic::severity),
            codec::field("code", &Diagnostic::code),
            codec::field("message", &Diagnostic::message),
            codec::field("span", &Diagnostic::span),
            codec::field("hint", &Diagnostic::hint, codec::optional),
            codec::field("fixes", &Diagnostic::fixes, codec::defaulted),
            codec::field("id", &Diagnostic::id, codec::optional),
            codec::field("args", &Diagnostic::args, codec::defaulted),
        };
    }

    bool operator==(const Diagnostic&) const = default;
};

}  // namespace tessarin::protocol

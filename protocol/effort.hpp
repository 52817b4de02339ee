#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/enum.hpp"

namespace tessarin::protocol {

/// How far the engine's searches may go; each named level also caps what a
/// question may spend (`Enum<Effort>::credits`). `unknown` stands for level
/// names a newer service sends; the text forms never produce it.
enum class Effort : std::uint8_t { quick, standard, deep, exhaustive, unknown };

template <>
struct Enum<Effort> : EnumTraits<Effort, Enum<Effort>> {
    static constexpr Effort catch_all = Effort::unknown;
    static constexpr std::string_view schema_name = "Effort";
    static constexpr std::string_view description =
        "How far the engine's searches may go, and with [`Effort::credits`] what a question may spend.\n"
        "The credits stay the only runtime limit; effort bounds the shape of the searches (degrees,\n"
        "candidates, dimensions).";
    static constexpr std::array<EnumEntry<Effort>, 5> names{{
        {Effort::quick, "quick"},
        {Effort::standard, "standard"},
        {Effort::deep, "deep"},
        {Effort::exhaustive, "exhaustive"},
        {Effort::unknown, "unknown",
         "An effort this client does not know yet. Only responses carry it:\n"
         "a request that names one is refused."},
    }};

    /// The most a question at this level may spend; none for `unknown`.
    static constexpr std::optional<std::uint32_t> credits(Effort level) noexcept {
        switch (level) {
            case Effort::quick:
                return 30;
            case Effort::standard:
                return 300;
            case Effort::deep:
                return 1000;
            case Effort::exhaustive:
                return 5000;
            case Effort::unknown:
                break;
        }
        return std::nullopt;
    }

    /// The named level whose wire name equals `text` exactly ("unknown",
    /// other letter case and surrounding spaces are refused).
    static std::expected<Effort, std::string> from_name(std::string_view text);

    /// "quick, standard, deep, exhaustive or a whole number of credits": what
    /// the readers of an effort choice expect.
    static std::string expected_text();
};

/// What a request asks for: a named level, or a whole number of credits (the
/// limit; the engine runs at the first level whose credits reach it).
struct EffortChoice {
    struct Level {
        Effort level = Effort::unknown;
        bool operator==(const Level&) const = default;
    };
    struct Credits {
        std::uint32_t credits = 0;
        bool operator==(const Credits&) const = default;
    };

    /// A default-made choice holds the `unknown` level; `from_text` never makes one.
    std::variant<Level, Credits> value;

    static constexpr std::string_view description =
        "A level, or a whole number of credits: the limit, at the first level whose credits reach it.";
    /// The least number of credits the JSON Schema names; the client's own
    /// readers take 0 and 1 as well.
    static constexpr std::uint32_t schema_minimum_credits = 2;

    /// Reads a choice from the client's own inputs (option, config, environment):
    /// "+"? digits within 32 bits give credits, anything else must be a level name.
    static std::expected<EffortChoice, std::string> from_text(std::string_view text);

    /// A level's wire name, or the credits in plain decimal digits. Reads back
    /// through `from_text` as the same choice.
    static std::string fmt(const EffortChoice& choice);

    bool operator==(const EffortChoice&) const = default;
};

/// The effort block of an answer.
struct EffortReport {
    Effort level = Effort::unknown;
    bool cut = false;
    std::optional<Effort> lifts_at{};

    bool operator==(const EffortReport&) const = default;
};

/// How deep a step check goes: `form` asks whether a line is written as a line
/// of the derivation, `value` also whether it equals one.
enum class StepCheckDepth : std::uint8_t { form, value };

template <>
struct Enum<StepCheckDepth> : EnumTraits<StepCheckDepth, Enum<StepCheckDepth>> {
    static constexpr std::array<EnumEntry<StepCheckDepth>, 2> names{{
        {StepCheckDepth::form, "form"},
        {StepCheckDepth::value, "value"},
    }};

    /// "form" or "value", compared exactly.
    static std::expected<StepCheckDepth, std::string> from_name(std::string_view text);
};

}  // namespace tessarin::protocol

#pragma once

// The service's answer to a step check (POST /v1/steps/check): whether a
// written line is a line of a query's derivation, and on what evidence.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "protocol/wire_diagnostic.hpp"
#include "protocol/query.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/usage.hpp"

namespace tessarin::protocol {

/// The answer of a step check. Read by the generic readers through its table.
struct StepCheckResponse {
    std::string id{};
    StepVerdict result = StepVerdict::unknown;
    /// The derivation step whose line matched (`later`), or after which the
    /// equal line comes (`equivalent`; none there means the problem itself).
    std::optional<std::uint32_t> step{};
    /// The derivation's line that matched, in the renderings asked for.
    std::optional<Rendered> matched{};
    /// How many lines of the derivation the written line skips ahead.
    std::uint32_t skipped = 0;
    std::optional<Evidence> evidence{};
    /// Sample points the evidence rests on (with `sampled`).
    std::optional<std::uint32_t> points{};
    /// The derivation is cut, so few of its lines could be compared.
    bool cut = false;
    /// Only the first steps of the derivation were compared.
    bool truncated = false;
    /// The check ran out of credits before it could tell.
    bool capped = false;
    /// The method id the service compared against.
    std::optional<std::string> method{};
    Usage usage{};

    static constexpr std::string_view json_name = "StepCheckResponse";
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("id", &StepCheckResponse::id),
            codec::field("result", &StepCheckResponse::result),
            codec::field("step", &StepCheckResponse::step, codec::optional),
            codec::field("matched", &StepCheckResponse::matched, codec::optional),
            codec::field("skipped", &StepCheckResponse::skipped, codec::defaulted),
            codec::field("evidence", &StepCheckResponse::evidence, codec::optional),
            codec::field("points", &StepCheckResponse::points, codec::optional),
            codec::field("cut", &StepCheckResponse::cut, codec::defaulted),
            codec::field("truncated", &StepCheckResponse::truncated, codec::defaulted),
            codec::field("capped", &StepCheckResponse::capped, codec::defaulted),
            codec::field("method", &StepCheckResponse::method, codec::optional),
            codec::field("usage", &StepCheckResponse::usage),
        };
    }

    bool operator==(const StepCheckResponse&) const = default;
};

}  // namespace tessarin::protocol

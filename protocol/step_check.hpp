#pragma once

// A step check (POST /v1/steps/check): the request that names a problem, the
// line the person is on and the line written, and the service's answer:
// whether the written line is a line of the problem's derivation, and on what
// evidence.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "protocol/wire_diagnostic.hpp"
#include "protocol/effort.hpp"
#include "protocol/query.hpp"
#include "protocol/query_codec.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/usage.hpp"

namespace tessarin::protocol {

/// The body of a step check. Written compact in member order; `effort`,
/// `depth` and `method` only when set, `format` unless it is just `input`
/// (an empty list is written as []).
struct StepCheckRequest {
    /// The problem, as it was sent for its derivation.
    std::string query{};
    /// The line the person is on; the problem itself when they name none.
    std::string state{};
    /// The line written, the one being checked.
    std::string candidate{};
    std::optional<EffortChoice> effort{};
    /// The renderings wanted for the matched line.
    std::vector<Format> format = Enum<Format>::default_list();
    /// Absent is `form` to the service.
    std::optional<StepCheckDepth> depth{};
    /// A method id: compare with that method's lines only.
    std::optional<std::string> method{};

    static constexpr std::string_view json_name = "StepCheckRequest";
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("query", &StepCheckRequest::query),
            codec::field("state", &StepCheckRequest::state),
            codec::field("candidate", &StepCheckRequest::candidate),
            codec::field("effort", &StepCheckRequest::effort, codec::optional),
            codec::field("format", &StepCheckRequest::format, codec::defaulted),
            codec::field("depth", &StepCheckRequest::depth, codec::optional),
            codec::field("method", &StepCheckRequest::method, codec::optional),
        };
    }

    bool operator==(const StepCheckRequest&) const = default;
};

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

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "protocol/check.hpp"
#include "protocol/codec_record.hpp"
#include "protocol/effort.hpp"
#include "protocol/enum.hpp"
#include "protocol/list_sink.hpp"
#include "protocol/query.hpp"
#include "protocol/steps.hpp"
#include "protocol/usage.hpp"

namespace tessarin::protocol {

/// What happened to a query that reached the engine.
enum class Status : std::uint8_t { solved, cut, partial, unevaluated, error, unknown };

template <>
struct Enum<Status> : EnumTraits<Status, Enum<Status>> {
    static constexpr Status catch_all = Status::unknown;
    static constexpr std::string_view schema_name = "Status";
    static constexpr std::string_view description = "What happened to a query that reached the engine.";
    static constexpr std::array<EnumEntry<Status>, 6> names{{
        {Status::solved, "solved", "A result was produced: a closed form or the engine's numeric/asymptotic fallback."},
        {Status::cut, "cut", "No full answer, and an effort bound refused some search: retry at `effort.lifts_at`."},
        {Status::partial, "partial",
         "The credits ran out ([`Usage::limited_by`] says which limit). At `exhaustive`, `result` is the\n"
         "last completed effort's answer."},
        {Status::unevaluated, "unevaluated", "No closed form was found and nothing was cut."},
        {Status::error, "error", "The engine rejected the query; see `error`."},
        {Status::unknown, "unknown", "A status this client does not know yet."},
    }};
};

/// A method or rule that contributed to the result (an id of the method catalogue).
struct MethodRef {
    std::string id{};

    bool operator==(const MethodRef&) const = default;
};

/// Why the engine rejected a query (`status` error). `kind` is the service's
/// free text, not an enumeration of the client.
struct QueryError {
    std::string kind{};
    std::string message{};

    bool operator==(const QueryError&) const = default;
};

/// A message of the engine that comes with a response.
struct EngineMessage {
    std::string head{};
    std::string text{};

    bool operator==(const EngineMessage&) const = default;
};

/// The answer to POST /v1/query, sent for every evaluated query whatever its
/// status; also carried by the ask stream and by saved answers.
struct QueryResponse {
    /// This answer's id, for support.
    std::string id{};
    Status status = Status::unknown;
    std::optional<Rendered> result{};
    std::vector<MethodRef> methods{};
    std::optional<Check> check{};
    /// With `status` cut, `effort.lifts_at` names the level to retry at.
    EffortReport effort{};
    /// The derivation, when the request asked for one and the query has one.
    std::optional<Steps> steps{};
    /// Whether the same query with `steps` would give a derivation.
    bool steps_available = false;
    std::vector<EngineMessage> messages{};
    /// Filled when `status` is error.
    std::optional<QueryError> error{};
    /// With `status` partial, `usage.limited_by` says which limit ran out.
    Usage usage{};

    static constexpr std::string_view json_name = "QueryResponse";
    static constexpr std::string_view json_description =
        "`POST /v1/query` response, `200` for every evaluated query whatever its status.";
    static constexpr auto json_fields() {
        return std::tuple{
            codec::field("id", &QueryResponse::id)
                .described(
                    "This answer's id, for support. The service keeps it nowhere: usage is kept as totals per day."),
            codec::field("status", &QueryResponse::status),
            codec::field("result", &QueryResponse::result, codec::optional),
            codec::field<codec::SunkList<MethodRef, AnswerList::methods>>("methods", &QueryResponse::methods,
                                                                          codec::defaulted),
            codec::field("check", &QueryResponse::check, codec::optional),
            codec::field("effort", &QueryResponse::effort),
            codec::field("steps", &QueryResponse::steps, codec::optional),
            // Written always, false included, in every written form.
            codec::field("steps_available", &QueryResponse::steps_available, codec::defaulted)
                .always_written()
                .described(
                    "Whether the same query with `steps` gives a derivation: the engine narrates problems of\n"
                    "this shape (`solve` of one equation, not yet of a system). `FunctionInfo.steps` says it for\n"
                    "a head, this for the query. False when a payload lacks it.")
                .showing_default(),
            codec::field<codec::SunkList<EngineMessage, AnswerList::messages>>("messages", &QueryResponse::messages,
                                                                               codec::defaulted),
            codec::field("error", &QueryResponse::error, codec::optional),
            codec::field("usage", &QueryResponse::usage),
        };
    }

    /// The body of POST /v1/query, parsed first (a repeated key has kept its
    /// last value). Errors carry no position.
    static JsonResult<QueryResponse> read_from_value(JsonValue v);
    /// One response at the reader's place (a saved answer's member); the
    /// reader is left just after it. Errors carry their position.
    static JsonResult<QueryResponse> read_from_text(JsonReader& r);
    /// The response of an answer event of the ask stream, buffered.
    static JsonResult<QueryResponse> read_from_content(Content c);
    /// The JSON form: members in field order, absent parts and empty lists
    /// left out, floats that are not finite as null. Reads back equal with
    /// `read_from_value` while every float is finite.
    static JsonValue write_to_value(const QueryResponse& response);

    bool operator==(const QueryResponse&) const = default;
};

}  // namespace tessarin::protocol

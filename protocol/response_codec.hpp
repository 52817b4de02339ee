#pragma once

// JSON forms of a query answer and of its parts: status, method references,
// effort report, engine messages, query error, and the whole response. The
// response's field table is declared with the record (response.hpp); the
// tables of its parts are here.

#include <string_view>
#include <tuple>

#include "protocol/codec.hpp"
#include "protocol/effort.hpp"
#include "protocol/response.hpp"
#include "protocol/steps_codec.hpp"
#include "protocol/usage_codec.hpp"

namespace tessarin::protocol::codec {

template <>
struct RecordTable<MethodRef> {
    static constexpr std::string_view name = "MethodRef";
    static constexpr std::string_view description =
        "A method or rule that contributed to the result; ids come from\n[`crate::catalog::METHODS`].";
    static constexpr auto fields() { return std::tuple{field("id", &MethodRef::id)}; }
};

template <>
struct RecordTable<QueryError> {
    static constexpr std::string_view name = "QueryError";
    static constexpr std::string_view description = "Why the engine rejected a query (`status: error`).";
    static constexpr auto fields() {
        return std::tuple{field("kind", &QueryError::kind), field("message", &QueryError::message)};
    }
};

template <>
struct RecordTable<EngineMessage> {
    static constexpr std::string_view name = "EngineMessage";
    static constexpr auto fields() {
        return std::tuple{field("head", &EngineMessage::head), field("text", &EngineMessage::text)};
    }
};

template <>
struct RecordTable<EffortReport> {
    static constexpr std::string_view name = "EffortReport";
    static constexpr std::string_view description =
        "The effort an answer was computed at and whether more effort could change it.";
    static constexpr auto fields() {
        return std::tuple{
            field("level", &EffortReport::level),
            field("cut", &EffortReport::cut)
                .described("A bound refused some search, so a larger effort may answer more."),
            field("lifts_at", &EffortReport::lifts_at, optional)
                .described("The cheapest effort at which the answer could change."),
        };
    }
};

}  // namespace tessarin::protocol::codec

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
    static constexpr auto fields() { return std::tuple{field("id", &MethodRef::id)}; }
};

template <>
struct RecordTable<QueryError> {
    static constexpr std::string_view name = "QueryError";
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
    static constexpr auto fields() {
        return std::tuple{
            field("level", &EffortReport::level),
            field("cut", &EffortReport::cut),
            field("lifts_at", &EffortReport::lifts_at, optional),
        };
    }
};

}  // namespace tessarin::protocol::codec

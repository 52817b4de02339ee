#pragma once

// JSON forms of a query request, its effort choice and the renderings of an
// expression.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>

#include "protocol/codec.hpp"
#include "protocol/effort.hpp"
#include "protocol/query.hpp"

namespace tessarin::protocol {

/// "effort is at most 4294967295 credits".
JsonError effort_limit_error();

namespace codec {

/// "unknown field `{key}`, expected one of `query`, … `allow_unknown`": the
/// request is the one record that refuses keys it does not know.
JsonError unknown_field_error(std::string_view key);

/// An effort choice: a level name as a string (never `unknown`), or a whole
/// number of credits within 32 bits.
template <>
struct Codec<EffortChoice> {
    static JsonResult<EffortChoice> level_from_name(std::string_view name);
    static JsonResult<EffortChoice> from_value(JsonValue&& v);
    static JsonResult<EffortChoice> from_text(JsonReader& r);
    static JsonResult<EffortChoice> from_content(Content&& c);
};

template <>
struct JsonWrite<EffortChoice> : detail::ScalarWrite<EffortChoice, JsonWrite<EffortChoice>> {
    static void to_text(std::string& out, const EffortChoice& v);
    static JsonValue to_value(const EffortChoice& v);
};

template <>
struct RecordTable<Rendered> {
    static constexpr std::string_view name = "Rendered";
    static constexpr auto fields() {
        return std::tuple{
            field("input", &Rendered::input, optional),
            field("tex", &Rendered::tex, optional),
        };
    }
};

template <>
struct RecordTable<QueryRequest> {
    static constexpr std::string_view name = "QueryRequest";
    static constexpr bool deny_unknown_fields = true;
    static constexpr auto fields() {
        return std::tuple{
            field("query", &QueryRequest::query),
            field("effort", &QueryRequest::effort, optional),
            field("steps", &QueryRequest::steps, defaulted),
            field("format", &QueryRequest::format, defaulted),  // the member starts as the default list
            field("improve", &QueryRequest::improve, optional),
            field("alternatives", &QueryRequest::alternatives, optional),
            field("allow_unknown", &QueryRequest::allow_unknown, defaulted),
        };
    }
};

/// A request as it may be sent: a choice of the catch-all level cannot be
/// read back by any request reader, so it is left out and the service
/// picks the effort.
QueryRequest sendable_request(const QueryRequest& request);

/// Requests are written with the generic record writer, after the catch-all
/// level is dropped.
template <>
struct JsonWrite<QueryRequest> {
    static void to_text(std::string& out, const QueryRequest& v);
    static void to_pretty_text(std::string& out, const QueryRequest& v, std::size_t level, std::string_view indent);
    static JsonValue to_value(const QueryRequest& v);
};

}  // namespace codec

/// The request's field position for a key (0 `query` … 6 `allow_unknown`),
/// or the unknown-field error.
JsonResult<std::size_t> query_request_match_field_name(std::string_view key);

}  // namespace tessarin::protocol

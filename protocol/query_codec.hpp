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
    static constexpr std::string_view description = "One expression in the renderings the request asked for.";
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
    static constexpr std::string_view description = "`POST /v1/query` body.";
    static constexpr auto fields() {
        return std::tuple{
            field("query", &QueryRequest::query)
                .described("The query in Tessarin syntax, e.g. `integrate(x*exp(x), x)`."),
            field("effort", &QueryRequest::effort, optional)
                .described(
                    "What the query may use: a level, for how far the engine searches and the credits it may\n"
                    "spend ([`Effort::credits`]), or a whole number of credits, the limit, at the first level\n"
                    "whose credits reach it. `exhaustive` starts at `quick` and escalates while a bound cut the\n"
                    "answer. When absent, the account's setting for the surface runs, or the surface's default.\n"
                    "The plan's ceilings apply."),
            field("steps", &QueryRequest::steps, defaulted)
                .described("Also return the verified derivation when the query supports it."),
            field("format", &QueryRequest::format, defaulted)  // the member starts as the default list
                .described("Renderings of every returned expression; `[\"input\"]` when absent."),
            field("improve", &QueryRequest::improve, optional)
                .described("`false` keeps this query out of the samples Tessarin keeps to improve the engine,\n"
                           "whatever the account's settings say. It can only refuse: `true` or absent leaves the\n"
                           "decision to the account (signed in) or to the default (anonymous)."),
            field("alternatives", &QueryRequest::alternatives, optional)
                .described(
                    "How many other methods to derive besides the main one ([`Steps::alternatives`]). 0, or leaving\n"
                    "it out, asks for none, with or without `steps`; 1 to [`MAX_ALTERNATIVES`] need `steps`, and\n"
                    "without it, or above the most, the request is invalid. An anonymous request that asks for\n"
                    "any is refused (`unauthenticated`). There may be fewer: only methods that apply and whose\n"
                    "derivation is verified are listed. They are charged like the rest of the query, the attempt\n"
                    "at half if the fuel cut it.")
                .at_most(MAX_ALTERNATIVES),
            field("allow_unknown", &QueryRequest::allow_unknown, defaulted)
                .described(
                    "Run the query even when a function name looks like a misspelt builtin (`integrat` for\n"
                    "`integrate`, `Sin` for `sin`), which is otherwise refused free of charge with the checker's\n"
                    "suggestion. Only for a function of the caller's own."),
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

}  // namespace tessarin::protocol

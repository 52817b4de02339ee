#pragma once

// JSON forms of the service's error object.

#include <string_view>
#include <tuple>

#include "protocol/codec.hpp"
#include "protocol/error.hpp"

namespace tessarin::protocol {

namespace codec {

/// Error codes read by name like every enumeration; in buffered content the
/// key of the one-member form may also be the code's index (24 or more: the
/// catch-all).
template <>
struct Codec<ErrorCode> {
    static constexpr std::string_view expecting = "string or map";
    static JsonResult<ErrorCode> from_value(JsonValue&& v) {
        return read_enum_from_value(std::move(v), Enum<ErrorCode>::names, std::optional(ErrorCode::unknown));
    }
    static JsonResult<ErrorCode> from_text(JsonReader& r) {
        return read_enum_from_text(r, Enum<ErrorCode>::names, std::optional(ErrorCode::unknown));
    }
    static JsonResult<ErrorCode> from_content(Content&& c);
};

template <>
struct RecordTable<ApiError> {
    static constexpr std::string_view name = "ApiError";
    static constexpr auto fields() {
        return std::tuple{
            field("code", &ApiError::code),
            field("message", &ApiError::message),
            field("hint", &ApiError::hint, optional).described("What to do next, written for a person or an agent."),
            field("details", &ApiError::details, optional),
        };
    }
};

template <>
struct RecordTable<ErrorBody> {
    static constexpr std::string_view name = "ErrorBody";
    static constexpr std::string_view description = "`{\"error\": {...}}`";
    static constexpr auto fields() { return std::tuple{field("error", &ErrorBody::error)}; }
};

}  // namespace codec

/// {code, message, hint?, details?}: an absent hint or details leaves no member.
JsonValue api_error_write_to_value(const ApiError& error);

}  // namespace tessarin::protocol

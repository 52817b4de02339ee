#pragma once

// Member writers of the answer's records, for value trees (the ask and setup
// output) and for compact and indented text (request bodies, saved answers,
// printed JSON). Each record has one shape, its field table's, in every
// family; these writers only place it under a key.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/codec.hpp"
#include "protocol/error_codec.hpp"
#include "protocol/query_codec.hpp"
#include "protocol/response_codec.hpp"

namespace tessarin::protocol::codec {

/// Sets `key` of an object value being built to `v` (an absent optional as
/// null); a key the object holds keeps its place and takes the new value.
template <class T>
void write_field_to_value(JsonValue& object, std::string_view key, const T& v) {
    object[std::string(key)] = JsonWrite<T>::to_value(v);
}

/// Appends one member to a compact object (an absent optional as null).
template <class T>
void write_field_to_text(TextObject& object, std::string_view key, const T& v) {
    JsonWrite<T>::to_text(object.key(key), v);
}

/// Appends one member to an indented object, nested values one level deeper.
template <class T>
void write_field_to_pretty_text(PrettyObject& object, std::string_view key, const T& v) {
    JsonWrite<T>::to_pretty_text(object.key(key), v, object.inner_level(), object.indent());
}

// ---- value trees ------------------------------------------------------------

inline void write_bool_field_to_value(JsonValue& o, std::string_view key, bool v) { write_field_to_value(o, key, v); }
inline void write_u32_field_to_value(JsonValue& o, std::string_view key, std::uint32_t v) {
    write_field_to_value(o, key, v);
}
inline void write_string_list_field_to_value(JsonValue& o, std::string_view key, const std::vector<std::string>& v) {
    write_field_to_value(o, key, v);
}
inline void write_optional_rendered_field_to_value(JsonValue& o, std::string_view key,
                                                   const std::optional<Rendered>& v) {
    write_field_to_value(o, key, v);
}
inline void write_optional_query_error_field_to_value(JsonValue& o, const std::optional<QueryError>& v) {
    write_field_to_value(o, "error", v);
}
inline void write_optional_check_field_to_value(JsonValue& o, const std::optional<Check>& v) {
    write_field_to_value(o, "check", v);
}
inline void write_optional_steps_field_to_value(JsonValue& o, const std::optional<Steps>& v) {
    write_field_to_value(o, "steps", v);
}
inline void write_usage_field_to_value(JsonValue& o, const Usage& v) { write_field_to_value(o, "usage", v); }
inline void write_limit_source_field_to_value(JsonValue& o, LimitSource v) { write_field_to_value(o, "limited_by", v); }
inline void write_optional_notice_field_to_value(JsonValue& o, const std::optional<UsageNotice>& v) {
    write_field_to_value(o, "notice", v);
}
inline void write_messages_field_to_value(JsonValue& o, const std::vector<EngineMessage>& v) {
    write_field_to_value(o, "messages", v);
}
inline void write_steps_list_field_to_value(JsonValue& o, const std::vector<Step>& v) {
    write_field_to_value(o, "items", v);
}
inline void write_assumptions_field_to_value(JsonValue& o, const std::vector<Rendered>& v) {
    write_field_to_value(o, "assumptions", v);
}
inline void write_api_error_field_to_value(JsonValue& o, const ApiError& v) { write_field_to_value(o, "error", v); }
/// An object of string members in ascending byte order of the keys; {} when empty.
inline void write_string_map_field_to_value(JsonValue& o, std::string_view key,
                                            const std::map<std::string, std::string>& v) {
    write_field_to_value(o, key, v);
}

// ---- compact text -------------------------------------------------------------

inline void write_at_field_to_text(TextObject& o, std::uint64_t at) { write_u64_field_to_text(o, "at", at); }
inline void write_status_field_to_text(TextObject& o, Status v) { write_field_to_text(o, "status", v); }
inline void write_effort_field_to_text(TextObject& o, const std::optional<EffortChoice>& v) {
    write_field_to_text(o, "effort", v);
}
inline void write_format_list_field_to_text(TextObject& o, const std::vector<Format>& v) {
    write_field_to_text(o, "format", v);
}
inline void write_below_percent_field_to_text(TextObject& o, std::uint8_t v) {
    write_field_to_text(o, "below_percent", v);
}
inline void write_optional_rendered_field_to_text(TextObject& o, std::string_view key,
                                                  const std::optional<Rendered>& v) {
    write_field_to_text(o, key, v);
}
inline void write_assumptions_field_to_text(TextObject& o, const std::vector<Rendered>& v) {
    write_field_to_text(o, "assumptions", v);
}
inline void write_optional_check_field_to_text(TextObject& o, const std::optional<Check>& v) {
    write_field_to_text(o, "check", v);
}
inline void write_steps_list_field_to_text(TextObject& o, const std::vector<Step>& v) {
    write_field_to_text(o, "items", v);
}
inline void write_text_tex_field_to_text(TextObject& o, std::string_view key,
                                         const std::optional<std::pair<std::string, std::string>>& v) {
    if (!v) {
        o.key(key).append("null");
        return;
    }
    TextObject inner(o.key(key));
    write_string_field_to_text(inner, "text", v->first);
    write_string_field_to_text(inner, "tex", v->second);
    inner.end();
}
inline void write_args_field_to_text(TextObject& o, const std::map<std::string, std::string>& v) {
    write_field_to_text(o, "args", v);
}

// ---- indented text ------------------------------------------------------------

inline void write_u64_field_to_pretty_text(PrettyObject& o, std::string_view key, std::uint64_t v) {
    write_u64(o.key(key), v);
}
inline void write_text_tex_field_to_pretty_text(PrettyObject& o, std::string_view key,
                                                const std::optional<std::pair<std::string, std::string>>& v) {
    if (!v) {
        o.key(key).append("null");
        return;
    }
    PrettyObject inner(o.key(key), o.inner_level(), o.indent());
    write_string_field_to_pretty_text(inner, "text", v->first);
    write_string_field_to_pretty_text(inner, "tex", v->second);
    inner.end();
}
inline void write_args_field_to_pretty_text(PrettyObject& o, const std::map<std::string, std::string>& v) {
    write_field_to_pretty_text(o, "args", v);
}
/// Closes an indented object or array: its bracket on a line of its own at
/// the opening line's indentation, or right after the opening one when empty.
inline void end_object_pretty(PrettyObject& o) { o.end(); }
inline void end_array_pretty(PrettyArray& a) { a.end(); }

}  // namespace tessarin::protocol::codec

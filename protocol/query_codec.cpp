/*
 * Reads an effort choice from JSON and writes choices and whole query requests back. The three
 * readers, for a parsed value, raw text and buffered content, sort the input by kind and hand
 * names to level_from_name and credits to from_credits, so one lookup and one limit serve them
 * all. The request writers first drop an effort of the catch-all level, then write the members in
 * turn.
 */
#include "protocol/query_codec.hpp"

#include <limits>

namespace tessarin::protocol {

namespace {

constexpr std::uint64_t max_credits = std::numeric_limits<std::uint32_t>::max();

JsonError whole_number_error() { return JsonError::data("effort must be a whole number of credits"); }
JsonError negative_error() { return JsonError::data("effort cannot be a negative number of credits"); }

// The range is checked before narrowing, so the cast cannot drop bits: 4294967295 is accepted,
// 4294967296 gives the limit error.
JsonResult<EffortChoice> from_credits(std::uint64_t credits) {
    if (credits > max_credits) return std::unexpected(effort_limit_error());
    return EffortChoice{EffortChoice::Credits{static_cast<std::uint32_t>(credits)}};
}

std::string expected_choice() { return Enum<Effort>::expected_text(); }

}  // namespace

JsonError effort_limit_error() { return JsonError::data("effort is at most 4294967295 credits"); }

namespace codec {

JsonResult<EffortChoice> Codec<EffortChoice>::level_from_name(std::string_view name) {
    if (auto level = Enum<Effort>::from_name(name)) return EffortChoice{EffortChoice::Level{*level}};
    return std::unexpected(JsonError::data("unknown effort: expected " + expected_choice()));
}

JsonResult<EffortChoice> Codec<EffortChoice>::from_value(JsonValue&& v) {
    if (v.is_string()) return level_from_name(v.get_ref<const std::string&>());
    // Unsigned is tested before signed, so a value beyond the int64_t range is not read through
    // that type; 5000000000 arrives whole and meets the limit error.
    if (v.is_number_unsigned()) return from_credits(v.get<std::uint64_t>());
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= 0) return from_credits(static_cast<std::uint64_t>(n));
        return std::unexpected(negative_error());
    }
    // A number held as a float is refused whatever its value, 2.0 as well as 2.5.
    if (v.is_number_float()) return std::unexpected(whole_number_error());
    return std::unexpected(invalid_type(describe_value(v), expected_choice()));
}

JsonResult<EffortChoice> Codec<EffortChoice>::from_text(JsonReader& r) {
    const int c = r.peek_ws();
    if (c < 0) return std::unexpected(r.peek_error("EOF while parsing a value"));
    if (c == '"') {
        std::string scratch;
        auto name = r.read_string(scratch);
        if (!name) return std::unexpected(std::move(name.error()));
        auto choice = level_from_name(*name);
        // The lookup knows nothing of the reader, so its error gets its position here; errors from
        // the reader itself are passed on unchanged.
        if (!choice) return std::unexpected(r.fix_position(std::move(choice.error())));
        return choice;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        auto number = r.read_number();
        if (!number) return std::unexpected(std::move(number.error()));
        // The i64 kind counts as negative without a look at the value, so this relies on the
        // reader giving non-negative integers as u64. Thus 7 becomes credits, -7 the negative
        // error and 2.5 the whole-number error.
        auto choice = number->kind == JsonNumber::Kind::u64 ? from_credits(number->u)
                      : number->kind == JsonNumber::Kind::i64
                          ? JsonResult<EffortChoice>(std::unexpected(negative_error()))
                          : JsonResult<EffortChoice>(std::unexpected(whole_number_error()));
        if (!choice) return std::unexpected(r.fix_position(std::move(choice.error())));
        return choice;
    }
    // The first character alone decides: one that can open another JSON value gives a type error,
    // anything else a syntax error.
    if (c == '[' || c == '{' || c == 't' || c == 'f' || c == 'n')
        return std::unexpected(r.invalid_type(expected_choice()));
    return std::unexpected(r.peek_error("expected value"));
}

JsonResult<EffortChoice> Codec<EffortChoice>::from_content(Content&& c) {
    if (c.is_text() || c.is_bytes()) return level_from_name(c.as_text());
    if (c.is_unsigned()) return from_credits(c.as_unsigned());
    if (c.is_signed()) {
        if (c.as_signed() >= 0) return from_credits(static_cast<std::uint64_t>(c.as_signed()));
        return std::unexpected(negative_error());
    }
    if (c.is_float()) return std::unexpected(whole_number_error());
    return std::unexpected(invalid_type(describe_content(c), expected_choice()));
}

void JsonWrite<EffortChoice>::to_text(std::string& out, const EffortChoice& v) {
    if (const auto* level = std::get_if<EffortChoice::Level>(&v.value)) {
        // Writes the name of whatever level is held, the catch-all included; leaving that one out
        // is the job of the request writers.
        write_escaped_str(out, Enum<Effort>::name(level->level));
    } else {
        write_u64(out, std::get<EffortChoice::Credits>(v.value).credits);
    }
}

JsonValue JsonWrite<EffortChoice>::to_value(const EffortChoice& v) {
    if (const auto* level = std::get_if<EffortChoice::Level>(&v.value)) {
        return JsonValue(std::string(Enum<Effort>::name(level->level)));
    }
    return JsonValue(static_cast<std::uint64_t>(std::get<EffortChoice::Credits>(v.value).credits));
}

QueryRequest sendable_request(const QueryRequest& request) {
    QueryRequest out = request;
    if (out.effort) {
        const auto* level = std::get_if<EffortChoice::Level>(&out.effort->value);
        if (level && level->level == Effort::unknown) out.effort.reset();
    }
    return out;
}

namespace {
// Lets the usual request be written without a copy. The test must match the one in
// sendable_request: to_text and to_pretty_text call themselves with the mended copy, and the
// recursion ends after one step only because that copy has no effort left.
bool needs_mending(const QueryRequest& v) {
    if (!v.effort) return false;
    const auto* level = std::get_if<EffortChoice::Level>(&v.effort->value);
    return level && level->level == Effort::unknown;
}

template <class Object>
void members(Object& object, const QueryRequest& v) {
    // Serves both text forms; the indented one also needs the nesting level and indent for values
    // inside the member.
    detail::for_written_fields(v, [&](std::string_view name, const auto& member) {
        using M = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_same_v<Object, TextObject>) {
            JsonWrite<M>::to_text(object.key(name), member);
        } else {
            JsonWrite<M>::to_pretty_text(object.key(name), member, object.inner_level(), object.indent());
        }
    });
}
}  // namespace

void JsonWrite<QueryRequest>::to_text(std::string& out, const QueryRequest& v) {
    if (needs_mending(v)) return to_text(out, sendable_request(v));
    TextObject object(out);
    members(object, v);
    object.end();
}

void JsonWrite<QueryRequest>::to_pretty_text(std::string& out, const QueryRequest& v, std::size_t level,
                                             std::string_view indent) {
    if (needs_mending(v)) return to_pretty_text(out, sendable_request(v), level, indent);
    PrettyObject object(out, level, indent);
    members(object, v);
    object.end();
}

JsonValue JsonWrite<QueryRequest>::to_value(const QueryRequest& v) {
    // The conditional yields a temporary, a copy of v when nothing is mended, and binding it to
    // the reference keeps it alive until the function returns.
    const QueryRequest& sent = needs_mending(v) ? sendable_request(v) : v;
    JsonValue out = JsonValue::object();
    detail::for_written_fields(sent, [&](std::string_view name, const auto& member) {
        out[std::string(name)] = JsonWrite<std::remove_cvref_t<decltype(member)>>::to_value(member);
    });
    return out;
}

}  // namespace codec
}  // namespace tessarin::protocol

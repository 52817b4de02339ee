#pragma once

// The shared rules of every wire reader: error texts, descriptions of what
// was found, the readers of single values in the three forms (parsed value,
// JSON text, buffered content) and the conversions between the forms.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/content.hpp"
#include "protocol/json_error.hpp"
#include "protocol/json_reader.hpp"
#include "protocol/json_text.hpp"
#include "protocol/json_value.hpp"

namespace tessarin::protocol::codec {

// ---- errors -------------------------------------------------------------

/// "invalid type: {found}, expected {what}"
JsonError invalid_type(std::string_view found, std::string_view what);
/// "invalid value: {found}, expected {what}"
JsonError invalid_value(std::string_view found, std::string_view what);
/// "invalid length {n}, expected {what}"
JsonError invalid_length_error(std::size_t n, std::string_view what);
/// "missing field `{name}`"
JsonError missing_field_error(std::string_view name);
/// "duplicate field `{name}`"
JsonError duplicate_field_error(std::string_view name);
/// "unknown field `{name}`, expected {names}"
JsonError unknown_field_error(std::string_view name, std::span<const std::string_view> expected);
/// "unknown variant `{name}`, expected {names}"
JsonError unknown_variant_error(std::string_view name, std::span<const std::string_view> expected);
/// Names as errors list them: "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string format_names(std::span<const std::string_view> names);
/// "{n} elements in sequence", "1 element in sequence".
std::string elements_in_sequence(std::size_t n);

/// The {found} text of a buffered value.
std::string describe_content(const Content& c);

/// The most elements a list reserves room for in advance: as many as fit in
/// 1 MiB, whatever length the input announces.
constexpr std::size_t reserve_limit(std::size_t announced, std::size_t element_size) noexcept {
    return element_size == 0 ? 0 : std::min(announced, (std::size_t{1} << 20) / element_size);
}

// ---- readers by type ----------------------------------------------------

/// The readers of one type in the three forms. Specialised for booleans,
/// whole numbers (u8, u32, u64, i64), f64, strings, optionals, lists, maps
/// from text, any JSON value, `Content`, and (in their headers) records,
/// enumerations and tagged records.
///
///     static constexpr std::string_view expecting;  // {what} of its errors
///     static JsonResult<T> from_value(JsonValue&&);
///     static JsonResult<T> from_text(JsonReader&);   // bytes or str reader
///     static JsonResult<T> from_content(Content&&);
template <class T>
struct Codec;

template <class T>
concept Readable = requires(JsonValue&& v, JsonReader& r, Content&& c) {
    { Codec<T>::from_value(std::move(v)) } -> std::same_as<JsonResult<T>>;
    { Codec<T>::from_text(r) } -> std::same_as<JsonResult<T>>;
    { Codec<T>::from_content(std::move(c)) } -> std::same_as<JsonResult<T>>;
};

namespace detail {
JsonResult<std::uint64_t> unsigned_from_value(const JsonValue& v, std::uint64_t max, std::string_view word);
JsonResult<std::uint64_t> unsigned_from_text(JsonReader& r, std::uint64_t max, std::string_view word);
JsonResult<std::uint64_t> unsigned_from_content(const Content& c, std::uint64_t max, std::string_view word);

template <class U, std::uint64_t Max, const char* Word>
struct UnsignedCodec {
    static constexpr std::string_view expecting = Word;
    static JsonResult<U> from_value(JsonValue&& v) { return cast(unsigned_from_value(v, Max, Word)); }
    static JsonResult<U> from_text(JsonReader& r) { return cast(unsigned_from_text(r, Max, Word)); }
    static JsonResult<U> from_content(Content&& c) { return cast(unsigned_from_content(c, Max, Word)); }

private:
    static JsonResult<U> cast(JsonResult<std::uint64_t> r) {
        if (!r) return std::unexpected(std::move(r.error()));
        return static_cast<U>(*r);
    }
};
inline constexpr char u8_word[] = "u8";
inline constexpr char u32_word[] = "u32";
inline constexpr char u64_word[] = "u64";
}  // namespace detail

template <>
struct Codec<std::uint8_t> : detail::UnsignedCodec<std::uint8_t, 255, detail::u8_word> {};
template <>
struct Codec<std::uint32_t> : detail::UnsignedCodec<std::uint32_t, 4294967295u, detail::u32_word> {};
template <>
struct Codec<std::uint64_t> : detail::UnsignedCodec<std::uint64_t, UINT64_MAX, detail::u64_word> {};

template <>
struct Codec<std::int64_t> {
    static constexpr std::string_view expecting = "i64";
    static JsonResult<std::int64_t> from_value(JsonValue&& v);
    static JsonResult<std::int64_t> from_text(JsonReader& r);
    static JsonResult<std::int64_t> from_content(Content&& c);
};

template <>
struct Codec<bool> {
    static constexpr std::string_view expecting = "a boolean";
    static JsonResult<bool> from_value(JsonValue&& v);
    static JsonResult<bool> from_text(JsonReader& r);
    static JsonResult<bool> from_content(Content&& c);
};

template <>
struct Codec<double> {
    static constexpr std::string_view expecting = "f64";
    static JsonResult<double> from_value(JsonValue&& v);
    static JsonResult<double> from_text(JsonReader& r);
    static JsonResult<double> from_content(Content&& c);
};

template <>
struct Codec<std::string> {
    static constexpr std::string_view expecting = "a string";
    static JsonResult<std::string> from_value(JsonValue&& v);
    static JsonResult<std::string> from_text(JsonReader& r);
    static JsonResult<std::string> from_content(Content&& c);
};

/// Any JSON value, kept as a tree.
template <>
struct Codec<JsonValue> {
    static constexpr std::string_view expecting = "any valid JSON value";
    static JsonResult<JsonValue> from_value(JsonValue&& v) { return std::move(v); }
    static JsonResult<JsonValue> from_text(JsonReader& r) { return parse_value(r); }
    static JsonResult<JsonValue> from_content(Content&& c);
};

/// Any JSON value, kept as its written text: read from a text without a
/// tree, with the errors and positions a tree's reading gives.
template <>
struct Codec<JsonText> {
    static constexpr std::string_view expecting = "any valid JSON value";
    static JsonResult<JsonText> from_value(JsonValue&& v) { return JsonText(v); }
    static JsonResult<JsonText> from_text(JsonReader& r);
    static JsonResult<JsonText> from_content(Content&& c);
};

/// Any JSON value, buffered.
template <>
struct Codec<Content> {
    static constexpr std::string_view expecting = "any valid JSON value";
    static JsonResult<Content> from_value(JsonValue&& v);
    static JsonResult<Content> from_text(JsonReader& r);
    static JsonResult<Content> from_content(Content&& c) { return std::move(c); }
};

/// Readers whose buffered form looks at no more of an array or an object
/// than its kind, which their error names: the scalars, and optionals of
/// them. Buffering such a value for them can keep an empty one of its kind.
template <class R>
inline constexpr bool reads_content_kind_only = false;
template <>
inline constexpr bool reads_content_kind_only<Codec<bool>> = true;
template <>
inline constexpr bool reads_content_kind_only<Codec<double>> = true;
template <>
inline constexpr bool reads_content_kind_only<Codec<std::string>> = true;
template <>
inline constexpr bool reads_content_kind_only<Codec<std::int64_t>> = true;
template <>
inline constexpr bool reads_content_kind_only<Codec<std::uint8_t>> = true;
template <>
inline constexpr bool reads_content_kind_only<Codec<std::uint32_t>> = true;
template <>
inline constexpr bool reads_content_kind_only<Codec<std::uint64_t>> = true;

/// Optional values: null (and buffered none or unit) give none; a buffered
/// some is unwrapped; anything else goes to the inner reader.
template <class T>
struct Codec<std::optional<T>> {
    static JsonResult<std::optional<T>> from_value(JsonValue&& v) {
        if (v.is_null()) return std::optional<T>{};
        return wrap(Codec<T>::from_value(std::move(v)));
    }
    static JsonResult<std::optional<T>> from_text(JsonReader& r) {
        if (r.peek_ws() == 'n') {
            r.bump();
            if (auto e = r.read_ident("ull"); !e) return std::unexpected(std::move(e.error()));
            return std::optional<T>{};
        }
        return wrap(Codec<T>::from_text(r));
    }
    static JsonResult<std::optional<T>> from_content(Content&& c) {
        if (c.kind() == Content::Kind::none || c.kind() == Content::Kind::unit) return std::optional<T>{};
        if (c.kind() == Content::Kind::some) return wrap(Codec<T>::from_content(std::move(c.inner())));
        return wrap(Codec<T>::from_content(std::move(c)));
    }

private:
    static JsonResult<std::optional<T>> wrap(JsonResult<T> r) {
        if (!r) return std::unexpected(std::move(r.error()));
        return std::optional<T>(std::move(*r));
    }
};
template <class T>
inline constexpr bool reads_content_kind_only<Codec<std::optional<T>>> = reads_content_kind_only<Codec<T>>;

/// A JSON array at the reader's place, within its nesting budget: `element`
/// reads each element in order, standing at it (errors without a position
/// take the reader's); "invalid type: {found}, expected {what}" for another
/// value.
template <class ReadElement>
JsonResult<void> read_list_from_text(JsonReader& r, std::string_view what, ReadElement&& element) {
    if (r.peek_ws() != '[') return std::unexpected(r.invalid_type(what));
    return walk_array(r, element);
}

/// Lists: a JSON array (buffered sequence), elements read in order.
template <class T>
struct Codec<std::vector<T>> {
    static constexpr std::string_view expecting = "a sequence";
    static JsonResult<std::vector<T>> from_value(JsonValue&& v) {
        if (!v.is_array()) return std::unexpected(invalid_type(describe_value(v), expecting));
        auto& items = v.get_ref<JsonValue::array_t&>();
        std::vector<T> out;
        out.reserve(reserve_limit(items.size(), sizeof(T)));
        for (auto& item : items) {
            auto r = Codec<T>::from_value(std::move(item));
            if (!r) return std::unexpected(std::move(r.error()));
            out.push_back(std::move(*r));
        }
        return out;
    }
    static JsonResult<std::vector<T>> from_text(JsonReader& r) {
        std::vector<T> out;
        auto read = read_list_from_text(r, expecting, [&out](JsonReader& reader) -> JsonResult<void> {
            auto item = Codec<T>::from_text(reader);
            if (!item) return std::unexpected(std::move(item.error()));
            out.push_back(std::move(*item));
            return {};
        });
        if (!read) return std::unexpected(std::move(read.error()));
        return out;
    }
    static JsonResult<std::vector<T>> from_content(Content&& c) {
        if (c.kind() != Content::Kind::seq) return std::unexpected(invalid_type(describe_content(c), expecting));
        auto& items = c.as_seq();
        std::vector<T> out;
        out.reserve(reserve_limit(items.size(), sizeof(T)));
        for (auto& item : items) {
            auto r = Codec<T>::from_content(std::move(item));
            if (!r) return std::unexpected(std::move(r.error()));
            out.push_back(std::move(*r));
        }
        return out;
    }
};

/// A JSON object at the reader's place, within its nesting budget:
/// `member(name, reader)` reads each member's value, the reader standing
/// after the colon (errors without a position take the reader's); "invalid
/// type: {found}, expected {what}" for another value.
template <class ReadMember>
JsonResult<void> read_map_from_text(JsonReader& r, std::string_view what, ReadMember&& member) {
    if (r.peek_ws() != '{') return std::unexpected(r.invalid_type(what));
    std::string scratch;
    return walk_object(r, scratch, [&member](std::string_view key, JsonReader& reader) -> JsonResult<void> {
        if (auto e = reader.read_colon(); !e) return e;
        return member(key, reader);
    });
}

/// Maps from text: kept in ascending byte order of the keys; a key that
/// comes twice keeps its last value.
template <class T>
struct Codec<std::map<std::string, T>> {
    static constexpr std::string_view expecting = "a map";
    using Map = std::map<std::string, T>;
    static JsonResult<Map> from_value(JsonValue&& v) {
        if (!v.is_object()) return std::unexpected(invalid_type(describe_value(v), expecting));
        Map out;
        for (auto& [key, member] : v.get_ref<JsonValue::object_t&>()) {
            auto r = Codec<T>::from_value(std::move(member));
            if (!r) return std::unexpected(std::move(r.error()));
            out.insert_or_assign(key, std::move(*r));
        }
        return out;
    }
    static JsonResult<Map> from_text(JsonReader& r) {
        Map out;
        auto read = read_map_from_text(r, expecting, [&out](std::string_view key, JsonReader& reader) {
            std::string name(key);
            auto item = Codec<T>::from_text(reader);
            if (!item) return JsonResult<void>(std::unexpected(std::move(item.error())));
            out.insert_or_assign(std::move(name), std::move(*item));
            return JsonResult<void>();
        });
        if (!read) return std::unexpected(std::move(read.error()));
        return out;
    }
    static JsonResult<Map> from_content(Content&& c);
};

// ---- buffering ----------------------------------------------------------

/// A parsed value as buffered content: null as unit, numbers by kind, strings
/// owned, arrays as sequences, objects as maps in order.
Content content_from_value(JsonValue&& v);
/// A parsed object as a buffered map of its members in order.
Content content_from_value_object(JsonValue&& object);
/// A parsed array as a buffered sequence.
Content::Seq content_list_from_value(JsonValue::array_t&& items);
Content list_from_value(JsonValue&& array);
/// One JSON value of any kind from text into content, within the reader's
/// nesting budget; strings without escapes borrow from the text.
JsonResult<Content> content_from_text(JsonReader& r);
/// A string the reader has just read, as content: borrowed when it is a view
/// of the input (it held no escape), else owned.
Content content_from_string(const JsonReader& r, std::string_view s);
/// Walks one value as `content_from_text` reads it (the same errors, the same
/// nesting budget) and keeps nothing of it.
JsonResult<void> walk_content_in_text(JsonReader& r);
/// One value as `content_from_text` reads it, but an array or an object kept
/// as an empty one of its kind: for readers that look at nothing more of it.
JsonResult<Content> content_kind_from_text(JsonReader& r);
/// Rebuilds a parsed value from content (floats that are not finite become
/// null; a repeated map key keeps its first place and takes the last value).
JsonResult<JsonValue> value_from_content(Content&& c);
/// A string, or bytes that are UTF-8, as an owned string.
JsonResult<std::string> content_to_string(Content&& c);

// ---- named primitive readers ---------------------------------------------

/// After white space, the literal null ("invalid type: {found}, expected
/// unit" for another value, "expected ident" for a broken literal).
JsonResult<void> read_unit_from_text(JsonReader& r);
/// The value of a one-member enumeration map: absent (nullptr), unit or an
/// empty map; anything else "invalid type: {found}, expected unit".
JsonResult<void> unit_from_content(Content* value);
/// The unknown variant of a tagged record, from its buffered rest: a map is
/// dropped, a sequence must be empty.
JsonResult<void> read_unit_variant_from_content(Content&& rest, std::string_view record, std::string_view variant);

template <class T>
JsonResult<std::map<std::string, T>> Codec<std::map<std::string, T>>::from_content(Content&& c) {
    if (c.kind() != Content::Kind::map) return std::unexpected(invalid_type(describe_content(c), expecting));
    Map out;
    for (auto& [key, value] : c.as_map()) {
        auto name = content_to_string(std::move(key));
        if (!name) return std::unexpected(std::move(name.error()));
        auto item = Codec<T>::from_content(std::move(value));
        if (!item) return std::unexpected(std::move(item.error()));
        out.insert_or_assign(std::move(*name), std::move(*item));
    }
    return out;
}

}  // namespace tessarin::protocol::codec

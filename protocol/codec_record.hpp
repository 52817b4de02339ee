#pragma once

// Records declared once as a table of fields, read by one generic reader per
// form.
//
/// How to declare a record:
///
///     struct Check {
///         CheckKind kind = CheckKind::unknown;
///         std::optional<std::uint32_t> points;
///
///         static constexpr std::string_view json_name = "Check";
///         static constexpr auto json_fields() {
///             return std::tuple{
///                 codec::field("kind", &Check::kind),                      // required
///                 codec::field("points", &Check::points, codec::optional), // absent or null: none
///             };
///         }
///     };
///
///     codec::read_from_value<Check>(value);   // parsed value
///     codec::read_from_text<Check>(bytes);    // whole document, UTF-8 checked
///     codec::read_from_str<Check>(line);      // whole document held as a string
///     codec::read_from_text<Check>(reader);   // one value at a reader's place
///     codec::read_from_content<Check>(buffered);
///     codec::write_to_text(check);            // compact; also write_to_pretty_text, write_to_value
///
/// Fields are listed in declaration order, which is the order of the array
/// shape. A field's type picks its reader (`Codec<M>`); give another one as
/// `codec::field<MyReader>(...)`. Presence: `codec::required` (absent:
/// "missing field"), `codec::optional` / `codec::defaulted` (absent or
/// missing from the end of the array: the member's initial value, or
/// `.defaults_to(fn)`), `codec::defaulted_in_object` (a default when absent
/// from an object, but required in the array shape). `.also_named("key")`
/// gives a field a second key; `.always_written()` keeps writers from leaving
/// the member out at its default. For the JSON Schema: `.described(text)`,
/// `.showing_default()` and `.at_most(n)`. Optional record members:
///     static constexpr bool json_struct_variant = true;   // "struct variant R::V"
///     static constexpr bool json_deny_unknown_fields = true;
///     static constexpr std::string_view json_description = "...";  // the schema's
///
/// A record whose struct is declared elsewhere takes its table from a
/// `codec::RecordTable<T>` specialisation instead (`name`, `fields()`,
/// `struct_variant`, `deny_unknown_fields`, `description`).

#include <array>
#include <bitset>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "protocol/codec_core.hpp"

namespace tessarin::protocol::codec {

enum class Presence : std::uint8_t { required, defaulted, defaulted_in_object };
inline constexpr Presence required = Presence::required;
inline constexpr Presence optional = Presence::defaulted;
inline constexpr Presence defaulted = Presence::defaulted;
inline constexpr Presence defaulted_in_object = Presence::defaulted_in_object;

/// A bound the JSON Schema states for a number member: "maximum" or
/// "minimum" (empty: none) and its value.
struct SchemaLimit {
    std::string_view keyword = {};
    std::int64_t value = 0;
};

/// One field of a record: its key (and an optional second key), the member
/// it fills, its presence, and the reader of its type.
template <class Rec, class M, class Reader>
struct Field {
    using record_type = Rec;
    using member_type = M;
    using reader = Reader;

    std::string_view name;
    M Rec::*member;
    Presence presence = Presence::required;
    std::string_view alias = {};
    M (*make_default)() = nullptr;
    bool keep_default = false;  // writers: write the member even when it holds its default
    // What the JSON Schema shows beyond the member's type.
    std::string_view description = {};
    bool default_shown = false;
    SchemaLimit limit = {};

    constexpr Field also_named(std::string_view key) const { return with(&Field::alias, key); }
    constexpr Field defaults_to(M (*fn)()) const { return with(&Field::make_default, fn); }
    constexpr Field always_written() const { return with(&Field::keep_default, true); }
    /// The member's description in the JSON Schema.
    constexpr Field described(std::string_view text) const { return with(&Field::description, text); }
    /// The schema shows the member's default (as the writers write it).
    constexpr Field showing_default() const { return with(&Field::default_shown, true); }
    /// The schema's "maximum", in place of the one the member's type gives.
    constexpr Field at_most(std::int64_t value) const { return with(&Field::limit, SchemaLimit{"maximum", value}); }
    constexpr bool has_default() const noexcept { return make_default != nullptr; }
    constexpr bool matches(std::string_view key) const noexcept {
        return key == name || (!alias.empty() && key == alias);
    }

private:
    template <class V>
    constexpr Field with(V Field::*slot, V value) const {
        Field f = *this;
        f.*slot = value;
        return f;
    }
};

template <class Reader = void, class Rec, class M>
constexpr auto field(std::string_view name, M Rec::*member, Presence presence = Presence::required) {
    using R = std::conditional_t<std::is_void_v<Reader>, Codec<M>, Reader>;
    return Field<Rec, M, R>{name, member, presence};
}

/// The field table of a record declared outside its struct (beside the
/// codec rather than the model): specialise with `name`, `fields()` and,
/// when needed, `struct_variant` and `deny_unknown_fields`.
template <class T>
struct RecordTable;

namespace detail {
template <class T>
concept InnerTable = requires {
    { T::json_name } -> std::convertible_to<std::string_view>;
    T::json_fields();
};
template <class T>
concept OuterTable = requires {
    { RecordTable<T>::name } -> std::convertible_to<std::string_view>;
    RecordTable<T>::fields();
};
}  // namespace detail

/// A record type: a name and a field table, in the struct or in `RecordTable`.
template <class T>
concept Record = detail::InnerTable<T> || detail::OuterTable<T>;

namespace detail {

template <Record T>
constexpr auto table_fields() {
    if constexpr (InnerTable<T>) {
        return T::json_fields();
    } else {
        return RecordTable<T>::fields();
    }
}

template <Record T>
constexpr std::string_view record_name() {
    if constexpr (InnerTable<T>) {
        return T::json_name;
    } else {
        return RecordTable<T>::name;
    }
}

template <Record T>
constexpr bool struct_variant() {
    if constexpr (requires { T::json_struct_variant; }) return T::json_struct_variant;
    if constexpr (requires { RecordTable<T>::struct_variant; }) return RecordTable<T>::struct_variant;
    return false;
}

template <Record T>
constexpr bool denies_unknown() {
    if constexpr (requires { T::json_deny_unknown_fields; }) return T::json_deny_unknown_fields;
    if constexpr (requires { RecordTable<T>::deny_unknown_fields; }) return RecordTable<T>::deny_unknown_fields;
    return false;
}

/// The record's description in the JSON Schema; empty when it has none.
template <Record T>
constexpr std::string_view record_description() {
    if constexpr (requires { T::json_description; }) return T::json_description;
    if constexpr (requires { RecordTable<T>::description; }) return RecordTable<T>::description;
    return {};
}

template <Record T>
inline constexpr auto fields_of = table_fields<T>();

template <Record T>
inline constexpr std::size_t field_count = std::tuple_size_v<std::remove_cvref_t<decltype(fields_of<T>)>>;

template <Record T>
constexpr std::array<std::string_view, field_count<T>> field_names() {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<std::string_view, field_count<T>>{std::get<I>(fields_of<T>).name...};
    }
    (std::make_index_sequence<field_count<T>>{});
}

template <Record T>
constexpr std::array<Presence, field_count<T>> field_presence() {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return std::array<Presence, field_count<T>>{std::get<I>(fields_of<T>).presence...};
    }
    (std::make_index_sequence<field_count<T>>{});
}

template <Record T>
inline constexpr auto names_of = field_names<T>();
template <Record T>
inline constexpr auto presence_of = field_presence<T>();

template <Record T>
std::string expecting_struct() {
    return (struct_variant<T>() ? "struct variant " : "struct ") + std::string(record_name<T>());
}

template <Record T>
std::string expecting_elements() {
    constexpr std::size_t n = field_count<T>;
    return expecting_struct<T>() + (n == 1 ? " with 1 element" : " with " + std::to_string(n) + " elements");
}

template <Record T>
constexpr std::size_t match_field(std::string_view key) noexcept {
    std::size_t idx = field_count<T>;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((std::get<I>(fields_of<T>).matches(key) ? (idx = I, true) : false) || ...);
    }
    (std::make_index_sequence<field_count<T>>{});
    return idx;
}

template <class R>
auto read_with(JsonValue&& v) {
    return R::from_value(std::move(v));
}
template <class R>
auto read_with(JsonReader& r) {
    return R::from_text(r);
}
template <class R>
auto read_with(Content&& c) {
    return R::from_content(std::move(c));
}

template <Record T, std::size_t I, class Src>
JsonResult<void> read_field(T& out, Src&& src) {
    constexpr auto& f = std::get<I>(fields_of<T>);
    using R = typename std::remove_cvref_t<decltype(f)>::reader;
    auto value = read_with<R>(std::forward<Src>(src));
    if (!value) return std::unexpected(std::move(value.error()));
    out.*(f.member) = std::move(*value);
    return {};
}

template <Record T, class Src>
JsonResult<void> read_field_at(std::size_t idx, T& out, Src&& src) {
    JsonResult<void> result;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((idx == I ? (result = read_field<T, I>(out, std::forward<Src>(src)), true) : false) || ...);
    }
    (std::make_index_sequence<field_count<T>>{});
    return result;
}

template <Record T, std::size_t I>
void apply_default_at(T& out) {
    constexpr auto& f = std::get<I>(fields_of<T>);
    if constexpr (f.has_default()) out.*(f.member) = f.make_default();
}

template <Record T>
void apply_default(std::size_t idx, T& out) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((idx == I ? (apply_default_at<T, I>(out), true) : false) || ...);
    }
    (std::make_index_sequence<field_count<T>>{});
}

template <Record T>
using Seen = std::bitset<field_count<T> == 0 ? 1 : field_count<T>>;

// After an object: the first required field not set, in declaration order,
// is missing; the others take their defaults.
template <Record T>
JsonResult<void> finish_object(T& out, const Seen<T>& seen) {
    for (std::size_t i = 0; i < field_count<T>; ++i) {
        if (seen[i]) continue;
        if (presence_of<T>[i] == Presence::required) return std::unexpected(missing_field_error(names_of<T>[i]));
    }
    // Only the fields that have a default are visited.
    [&]<std::size_t... I>(std::index_sequence<I...>) { ((seen[I] ? void() : apply_default_at<T, I>(out)), ...); }
    (std::make_index_sequence<field_count<T>>{});
    return {};
}

// The array ended before field `i`: a default, or the invalid-length error.
template <Record T>
JsonResult<void> element_missing(std::size_t i, T& out) {
    if (presence_of<T>[i] != Presence::defaulted)
        return std::unexpected(invalid_length_error(i, expecting_elements<T>()));
    apply_default(i, out);
    return {};
}

template <Record T>
JsonError unknown_field(std::string_view key) {
    return unknown_field_error(key, names_of<T>);
}

// The field a buffered map key names: a string or bytes by name, an
// unsigned whole number by position.
template <Record T>
JsonResult<std::size_t> match_content_key(const Content& key) {
    if (key.is_text() || key.is_bytes()) return match_field<T>(key.as_text());
    if (key.is_unsigned()) return static_cast<std::size_t>(std::min<std::uint64_t>(key.as_unsigned(), field_count<T>));
    return std::unexpected(invalid_type(describe_content(key), "field identifier"));
}

}  // namespace detail

/// Reads a record from a parsed value: an object (keys matched exactly,
/// unknown keys skipped) or an array of the fields in declaration order.
template <Record T>
JsonResult<T> read_record_from_value(JsonValue&& v) {
    using namespace detail;
    constexpr std::size_t n = field_count<T>;
    T out{};
    if (v.is_object()) {
        Seen<T> seen;
        for (auto& member : v.get_ref<JsonValue::object_t&>()) {
            const std::size_t idx = match_field<T>(member.first);
            if (idx == n) {
                if constexpr (denies_unknown<T>()) return std::unexpected(unknown_field<T>(member.first));
                continue;
            }
            // A field with two keys can still be given twice.
            if (seen[idx]) return std::unexpected(duplicate_field_error(names_of<T>[idx]));
            seen.set(idx);
            if (auto r = read_field_at(idx, out, std::move(member.second)); !r)
                return std::unexpected(std::move(r.error()));
        }
        if (auto r = finish_object(out, seen); !r) return std::unexpected(std::move(r.error()));
        return out;
    }
    if (v.is_array()) {
        auto& items = v.get_ref<JsonValue::array_t&>();
        for (std::size_t i = 0; i < n; ++i) {
            auto r = i < items.size() ? read_field_at(i, out, std::move(items[i])) : element_missing(i, out);
            if (!r) return std::unexpected(std::move(r.error()));
        }
        if (items.size() > n) return std::unexpected(invalid_length_error(items.size(), "fewer elements in array"));
        return out;
    }
    return std::unexpected(invalid_type(describe_value(v), expecting_struct<T>()));
}

/// Reads a record from buffered content: a map (a repeated known key is an
/// error) or a sequence of the fields in declaration order.
template <Record T>
JsonResult<T> read_record_from_content(Content&& c) {
    using namespace detail;
    constexpr std::size_t n = field_count<T>;
    T out{};
    if (c.kind() == Content::Kind::map) {
        Seen<T> seen;
        for (auto& [key, value] : c.as_map()) {
            auto idx = match_content_key<T>(key);
            if (!idx) return std::unexpected(std::move(idx.error()));
            if (*idx == n) {
                if constexpr (denies_unknown<T>())
                    return std::unexpected(unknown_field<T>(key.is_unsigned() ? std::to_string(key.as_unsigned())
                                                                              : std::string(key.as_text())));
                continue;
            }
            if (seen[*idx]) return std::unexpected(duplicate_field_error(names_of<T>[*idx]));
            seen.set(*idx);
            if (auto r = read_field_at(*idx, out, std::move(value)); !r) return std::unexpected(std::move(r.error()));
        }
        if (auto r = finish_object(out, seen); !r) return std::unexpected(std::move(r.error()));
        return out;
    }
    if (c.kind() == Content::Kind::seq) {
        auto& items = c.as_seq();
        for (std::size_t i = 0; i < n; ++i) {
            auto r = i < items.size() ? read_field_at(i, out, std::move(items[i])) : element_missing(i, out);
            if (!r) return std::unexpected(std::move(r.error()));
        }
        if (items.size() > n) return std::unexpected(invalid_length_error(items.size(), elements_in_sequence(n)));
        return out;
    }
    return std::unexpected(invalid_type(describe_content(c), expecting_struct<T>()));
}

namespace detail {
// After the last field of a record in its array form only the bracket may stand.
inline constexpr WalkTexts record_array_end_texts{
    "EOF while parsing a list", "trailing characters", {}, "trailing comma", {}, "trailing characters"};
}  // namespace detail

/// A record whose table offers `read_common(reader, out)`: a reader of the
/// shape most of its texts have, tried first; where it gives up (false), the
/// reader stands where it was and the table's reader reads the record anew.
template <class T>
concept ReadsCommonShape = requires(JsonReader& r, T& out) {
    { RecordTable<T>::read_common(r, out) } -> std::same_as<bool>;
};

template <Record T>
JsonResult<T> read_record_by_table(JsonReader& r);

/// Reads a record from JSON text at the reader's place, leaving the reader
/// just after it. Errors carry positions; an error that a field's reader
/// returns without one (a buffered variant) takes the reader's position.
template <Record T>
JsonResult<T> read_record_from_text(JsonReader& r) {
    if constexpr (ReadsCommonShape<T>) {
        // Read in place in the result, never moved out of a local: a step
        // is some hundreds of bytes.
        JsonResult<T> result{std::in_place};
        if (RecordTable<T>::read_common(r, *result)) return result;
    }
    return read_record_by_table<T>(r);
}

namespace detail {
/// A field as a record is made, keeping what it holds of memory: most are
/// emptied in place.
template <class M>
void reset_member(M& member) {
    if constexpr (requires { member.reset(); }) {
        member.reset();
    } else if constexpr (requires { member.clear(); }) {
        member.clear();
    } else {
        member = M{};
    }
}

/// Each field of `out` as a record is made.
template <Record T>
void reset_record(T& out) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { (reset_member(out.*(std::get<I>(fields_of<T>).member)), ...); }
    (std::make_index_sequence<field_count<T>>{});
}
}  // namespace detail

/// Reads a record from JSON text, as `read_record_from_text` does, into
/// `out`, which may hold one read before: a reader of a long list of records
/// reuses one rather than making hundreds of bytes anew for each. On an
/// error, `out` holds no record to be used.
template <Record T>
JsonResult<void> read_record_into(JsonReader& r, T& out) {
    detail::reset_record(out);
    if constexpr (ReadsCommonShape<T>) {
        if (RecordTable<T>::read_common(r, out)) return {};
    }
    auto record = read_record_by_table<T>(r);
    if (!record) return std::unexpected(std::move(record.error()));
    out = std::move(*record);
    return {};
}

/// The table's reader of `read_record_from_text`, which takes any shape.
template <Record T>
JsonResult<T> read_record_by_table(JsonReader& r) {
    using namespace detail;
    constexpr std::size_t n = field_count<T>;
    JsonResult<T> result{std::in_place};
    T& out = *result;
    const int first = r.peek_ws();
    if (first != '{' && first != '[') {
        result = std::unexpected(r.invalid_type(expecting_struct<T>()));
        return result;
    }
    if (first == '{') {
        Seen<T> seen;
        std::string scratch;
        // A known field read twice is refused below, so only unknown names
        // can repeat unseen: they alone are told to a watching reader.
        std::optional<ObjectNames> unknown;
        auto walked = walk_object<false>(r, scratch, [&](std::string_view key, JsonReader& reader) -> JsonResult<void> {
            const std::size_t idx = match_field<T>(key);
            if (idx == n) {
                if constexpr (denies_unknown<T>()) return std::unexpected(unknown_field<T>(key));
                if (reader.names_watch != nullptr) {
                    if (!unknown) unknown.emplace(reader.names_watch, reader.input());
                    unknown->add(key);
                }
                return reader.skip_member_value();
            }
            if (seen[idx]) return std::unexpected(duplicate_field_error(names_of<T>[idx]));
            if (auto e = reader.read_colon(); !e) return e;
            seen.set(idx);
            return read_field_at(idx, out, reader);
        });
        if (!walked) {
            result = std::unexpected(std::move(walked.error()));
        } else if (auto e = finish_object(out, seen); !e) {
            result = std::unexpected(r.fix_position(std::move(e.error())));
        }
        return result;
    }
    // The array form: the fields in order, the missing ones at the end
    // defaulted; past the last field only the bracket may follow.
    std::size_t i = 0;
    auto walked = walk_array(
        r, [&](JsonReader& reader) { return read_field_at(i++, out, reader); }, json_array_texts, n,
        record_array_end_texts);
    if (!walked) {
        result = std::unexpected(std::move(walked.error()));
        return result;
    }
    for (; i < n; ++i) {
        if (auto e = element_missing(i, out); !e) {
            result = std::unexpected(r.fix_position(std::move(e.error())));
            return result;
        }
    }
    return result;
}

template <Record T>
struct Codec<T> {
    static JsonResult<T> from_value(JsonValue&& v) { return read_record_from_value<T>(std::move(v)); }
    static JsonResult<T> from_text(JsonReader& r) { return read_record_from_text<T>(r); }
    static JsonResult<T> from_content(Content&& c) { return read_record_from_content<T>(std::move(c)); }
};

/// A type with readers of its own (a record with rules no table states):
/// usable as a field type like any other.
template <class T>
concept OwnReaders = !Record<T> && requires(JsonValue && v, JsonReader& r, Content&& c) {
    { T::read_from_value(std::move(v)) } -> std::same_as<JsonResult<T>>;
    { T::read_from_text(r) } -> std::same_as<JsonResult<T>>;
    { T::read_from_content(std::move(c)) } -> std::same_as<JsonResult<T>>;
};

template <OwnReaders T>
struct Codec<T> {
    static JsonResult<T> from_value(JsonValue&& v) { return T::read_from_value(std::move(v)); }
    static JsonResult<T> from_text(JsonReader& r) { return T::read_from_text(r); }
    static JsonResult<T> from_content(Content&& c) { return T::read_from_content(std::move(c)); }
};

}  // namespace tessarin::protocol::codec

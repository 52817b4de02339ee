#pragma once

// The context one JSON Schema document is built in, and the one builder that
// walks the records' field tables and the enumerations' name tables into
// schemas. Only the schema's own sources include this header: it brings the
// record tables and the JSON value tree with it.
//
/// A member's type picks its schema: text, booleans, numbers and any JSON
/// value are written in place; so are lists, text-keyed maps and optionals,
/// around the schema of what they hold. Every other type is named: a record
/// (codec_record.hpp), an enumeration whose `Enum<E>` gives `schema_name`, or
/// a type whose schema is fixed by hand (`Handmade<T>`). A named type is
/// written once under "$defs" and referred to wherever it is used.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/codec.hpp"
#include "protocol/enum.hpp"
#include "protocol/json_value.hpp"

namespace tessarin::protocol::schema {

/// The identity of a type in a context's registry.
using TypeKey = const void*;

namespace detail {
template <class T>
inline constexpr char key_of = 0;
}  // namespace detail

template <class T>
constexpr TypeKey type_key() noexcept {
    return &detail::key_of<T>;
}

class SchemaContext;

/// A named type whose schema is written by hand, because it follows no table:
/// specialise with `name` and `static JsonValue build(SchemaContext&)`.
template <class T>
struct Handmade;

template <class T>
concept HandmadeSchema = requires(SchemaContext& context) {
    { Handmade<T>::name } -> std::convertible_to<std::string_view>;
    { Handmade<T>::build(context) } -> std::same_as<JsonValue>;
};

/// A wire enumeration that has a schema of its own.
template <class E>
concept SchemaEnum = WireEnum<E> && requires {
    { Enum<E>::schema_name } -> std::convertible_to<std::string_view>;
};

// ---- building blocks --------------------------------------------------------

/// {"type": "object"}, with "additionalProperties": false for a record that
/// refuses members it does not know.
JsonValue object_schema(bool deny_unknown);
/// Puts `member` under `key` in "properties" (created on first use) and, for
/// a required member, appends the key to "required" (created after it).
void add_property(JsonValue& record, std::string_view key, bool required, JsonValue member);
/// Puts "description" unless the text is empty.
void set_description(JsonValue& schema, std::string_view text);
void set_default(JsonValue& schema, JsonValue value);
/// Puts "maximum" or "minimum" on a number schema, replacing one in place.
void set_limit(JsonValue& schema, std::string_view keyword, std::int64_t value);
/// The schema of an optional value around the schema of the value's type: a
/// one-word "type" gains "null" in place, a reference becomes an "anyOf"
/// with null, and `true` stays as it is.
JsonValue optional_schema(JsonValue inner);
/// {"type": "string", "enum": names}.
JsonValue value_list_schema(std::span<const std::string_view> names);
/// {"type": "string", "const": name}, then its description when it has one.
JsonValue value_schema(std::string_view name, std::string_view description);
JsonValue one_of(std::vector<JsonValue> schemas);
/// Makes the schema of a value with members the schema of one variant of a
/// tagged record: "type" object, the tag first in "properties" and in
/// "required".
void tag_variant(JsonValue& schema, std::string_view tag, std::string_view name);

/// One value of an enumeration as its schema shows it.
struct ValueDoc {
    std::string_view name;
    std::string_view description;
};
/// An enumeration: a plain "enum" when no value is described, else a
/// "oneOf" of the undescribed values' "enum" (when there are any) and one
/// "const" per described value; then the type's description.
JsonValue enumeration_schema(std::span<const ValueDoc> values, std::string_view description);

/// The fragment that names a definition: "#/$defs/" and the name as a JSON
/// pointer token, percent-encoded where a URI fragment needs it.
std::string definition_ref(std::string_view name);

/// "https://json-schema.org/draft/2020-12/schema".
extern const std::string_view meta_schema;

// ---- the context ------------------------------------------------------------

/// Collects the definitions of the named types met while one document is
/// built. One context per document: nothing is carried over.
class SchemaContext {
public:
    using Builder = JsonValue (*)(SchemaContext&);

    /// A context for the document of `root`, whose own uses are "#".
    explicit SchemaContext(TypeKey root = nullptr) : root_(root) {}

    /// The schema that stands for a value of type `T` inside another schema.
    template <class T>
    JsonValue member_schema();

    /// The reference to a named type. On first use the type is entered
    /// under its name (or the name with 2, 3, … when another type holds it),
    /// with a placeholder that fixes its place, before its schema is built.
    JsonValue named(TypeKey key, std::string_view name, Builder build);

    /// The definitions in order of first use; empty when none was met.
    JsonValue take_definitions() { return std::exchange(definitions_, JsonValue::object()); }

private:
    TypeKey root_;
    JsonValue definitions_ = JsonValue::object();
    std::vector<std::pair<TypeKey, std::string>> registered_;
};

// ---- kinds written in place ---------------------------------------------------

/// The schema of a kind that has no name: written where it is used, around
/// the schema of what it holds.
template <class T>
struct InPlace;

template <class T>
struct InPlace<std::optional<T>> {
    static JsonValue build(SchemaContext& context) { return optional_schema(context.member_schema<T>()); }
};
template <class T>
struct InPlace<std::vector<T>> {
    static JsonValue build(SchemaContext& context) {
        return JsonValue{{"type", "array"}, {"items", context.member_schema<T>()}};
    }
};
template <class T>
struct InPlace<std::map<std::string, T>> {
    static JsonValue build(SchemaContext& context) {
        return JsonValue{{"type", "object"}, {"additionalProperties", context.member_schema<T>()}};
    }
};
/// Any JSON value.
template <>
struct InPlace<JsonValue> {
    static JsonValue build(SchemaContext&) { return true; }
};
template <>
struct InPlace<JsonText> {
    static JsonValue build(SchemaContext&) { return true; }
};
template <>
struct InPlace<bool> {
    static JsonValue build(SchemaContext&) { return JsonValue{{"type", "boolean"}}; }
};
template <>
struct InPlace<std::string> {
    static JsonValue build(SchemaContext&) { return JsonValue{{"type", "string"}}; }
};
template <>
struct InPlace<double> {
    static JsonValue build(SchemaContext&) { return JsonValue{{"type", "number"}, {"format", "double"}}; }
};
template <>
struct InPlace<std::int64_t> {
    static JsonValue build(SchemaContext&) { return JsonValue{{"type", "integer"}, {"format", "int64"}}; }
};
template <>
struct InPlace<std::uint8_t> {
    static JsonValue build(SchemaContext&) {
        return JsonValue{{"type", "integer"}, {"format", "uint8"}, {"minimum", 0}, {"maximum", 255}};
    }
};
template <>
struct InPlace<std::uint32_t> {
    static JsonValue build(SchemaContext&) {
        return JsonValue{{"type", "integer"}, {"format", "uint32"}, {"minimum", 0}};
    }
};

template <class T>
concept InPlaceSchema = requires(SchemaContext& context) {
    { InPlace<T>::build(context) } -> std::same_as<JsonValue>;
};

// ---- walkers of the tables --------------------------------------------------

namespace detail {

template <class T>
inline constexpr bool always_false = false;

// A member's schema, decorated as its field declares: description, default, limit.
template <codec::Record T, std::size_t I>
void add_field(SchemaContext& context, JsonValue& record) {
    constexpr auto& f = std::get<I>(codec::detail::fields_of<T>);
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    JsonValue member = context.member_schema<M>();
    set_description(member, f.description);
    if constexpr (f.default_shown) {
        const T initial{};
        set_default(member, codec::JsonWrite<M>::to_value(f.has_default() ? f.make_default() : initial.*(f.member)));
    }
    if constexpr (!f.limit.keyword.empty()) set_limit(member, f.limit.keyword, f.limit.value);
    add_property(record, f.name, f.presence == codec::Presence::required, std::move(member));
}

}  // namespace detail

/// A record's members, without its description.
template <codec::Record T>
JsonValue record_body(SchemaContext& context) {
    JsonValue record = object_schema(codec::detail::denies_unknown<T>());
    [&]<std::size_t... I>(std::index_sequence<I...>) { (detail::add_field<T, I>(context, record), ...); }
    (std::make_index_sequence<codec::detail::field_count<T>>{});
    return record;
}

template <codec::Record T>
JsonValue record_schema(SchemaContext& context) {
    JsonValue record = record_body<T>(context);
    set_description(record, codec::detail::record_description<T>());
    return record;
}

template <SchemaEnum E>
JsonValue enum_schema(SchemaContext&) {
    std::vector<ValueDoc> values;
    values.reserve(std::size(Enum<E>::names));
    for (const auto& entry : Enum<E>::names) values.push_back({entry.name, entry.description});
    std::string_view description;
    if constexpr (requires { Enum<E>::description; }) description = Enum<E>::description;
    return enumeration_schema(values, description);
}

/// One variant of a tagged record: a record (`A::kind` its tag value,
/// `A::description` its text); a variant without members starts from
/// {"type": "null"}.
template <codec::Tagged V, class A>
JsonValue tagged_variant_schema(SchemaContext& context) {
    JsonValue variant;
    if constexpr (codec::Record<A>) {
        variant = record_body<A>(context);
    } else {
        variant = JsonValue{{"type", "null"}};
    }
    tag_variant(variant, codec::TaggedRecord<V>::tag, A::kind);
    set_description(variant, A::description);
    return variant;
}

// A plain function rather than nested lambdas, which clang 16 fails to compile.
template <codec::Tagged V, std::size_t... I>
std::vector<JsonValue> tagged_variant_schemas(SchemaContext& context, std::index_sequence<I...>) {
    std::vector<JsonValue> variants;
    (variants.push_back(tagged_variant_schema<V, std::variant_alternative_t<I, V>>(context)), ...);
    return variants;
}

/// A tagged record held in one object: a "oneOf" with one schema per variant,
/// in the variants' order.
template <codec::Tagged V>
JsonValue tagged_schema(SchemaContext& context, std::string_view description) {
    JsonValue schema = one_of(tagged_variant_schemas<V>(context, std::make_index_sequence<std::variant_size_v<V>>{}));
    set_description(schema, description);
    return schema;
}

template <class T>
JsonValue SchemaContext::member_schema() {
    if constexpr (InPlaceSchema<T>) {
        return InPlace<T>::build(*this);
    } else if constexpr (HandmadeSchema<T>) {
        return named(type_key<T>(), Handmade<T>::name, &Handmade<T>::build);
    } else if constexpr (codec::Record<T>) {
        return named(type_key<T>(), codec::detail::record_name<T>(), &record_schema<T>);
    } else if constexpr (SchemaEnum<T>) {
        return named(type_key<T>(), Enum<T>::schema_name, &enum_schema<T>);
    } else {
        static_assert(detail::always_false<T>, "no JSON Schema for this member type");
    }
}

/// The schema name of a named type.
template <class T>
constexpr std::string_view schema_name() {
    if constexpr (HandmadeSchema<T>) {
        return Handmade<T>::name;
    } else if constexpr (codec::Record<T>) {
        return codec::detail::record_name<T>();
    } else {
        return Enum<T>::schema_name;
    }
}

/// Ends a root's schema as a whole document: "title" (unless it has one),
/// "$schema", and "$defs" when there are definitions.
JsonValue finish_document(JsonValue schema, std::string_view title, JsonValue definitions);

/// The whole document of a root type, built in a fresh context.
template <class T>
JsonValue root_document() {
    SchemaContext context(type_key<T>());
    JsonValue schema;
    if constexpr (HandmadeSchema<T>) {
        schema = Handmade<T>::build(context);
    } else if constexpr (codec::Record<T>) {
        schema = record_schema<T>(context);
    } else {
        schema = enum_schema<T>(context);
    }
    return finish_document(std::move(schema), schema_name<T>(), context.take_definitions());
}

}  // namespace tessarin::protocol::schema

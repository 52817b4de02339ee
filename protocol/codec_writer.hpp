#pragma once

// Writers: member writers for compact text, indented text and value trees,
// and the generic writers of records declared by a field table.
//
// A record's writers emit its fields in declaration order. A required field
// is always written (an absent optional as null); an optional or defaulted
// field is left out while it holds what the reader would give for its
// absence (none, false, an empty list or map, its stated default), unless
// declared `.always_written()`. Floats that are not finite are written null.

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "protocol/codec_enum.hpp"
#include "protocol/codec_record.hpp"
#include "protocol/codec_tagged.hpp"
#include "protocol/json_value.hpp"
#include "protocol/json_writer.hpp"

namespace tessarin::protocol::codec {

using protocol::write_escaped_str;

/// A compact JSON object being written: `{`, members with "," between, `}`.
class TextObject {
public:
    explicit TextObject(std::string& out) : out_(out) { out_.push_back('{'); }
    /// Starts a member: "," unless it is the first, the key and ":". The
    /// caller appends the value to the returned buffer.
    std::string& key(std::string_view name) {
        if (!first_) out_.push_back(',');
        first_ = false;
        write_escaped_str(out_, name);
        out_.push_back(':');
        return out_;
    }
    void end() { out_.push_back('}'); }

private:
    std::string& out_;
    bool first_ = true;
};

/// An indented JSON object: each member on a line of its own, one level
/// deeper than the object's opening line; `{}` when it gets no member.
class PrettyObject {
public:
    PrettyObject(std::string& out, std::size_t level, std::string_view indent = "  ")
        : out_(out), level_(level), indent_(indent) {
        out_.push_back('{');
    }
    std::string& key(std::string_view name) {
        if (!first_) out_.push_back(',');
        first_ = false;
        line(level_ + 1);
        write_escaped_str(out_, name);
        out_.append(": ");
        return out_;
    }
    /// The level of the members' values, for nested objects and arrays.
    std::size_t inner_level() const noexcept { return level_ + 1; }
    std::string_view indent() const noexcept { return indent_; }
    void end() {
        if (!first_) line(level_);
        out_.push_back('}');
    }

private:
    void line(std::size_t level) {
        out_.push_back('\n');
        for (std::size_t i = 0; i < level; ++i) out_.append(indent_);
    }
    std::string& out_;
    std::size_t level_;
    std::string_view indent_;
    bool first_ = true;
};

/// An indented JSON array, laid out as `PrettyObject` lays out members.
class PrettyArray {
public:
    PrettyArray(std::string& out, std::size_t level, std::string_view indent = "  ")
        : out_(out), level_(level), indent_(indent) {
        out_.push_back('[');
    }
    std::string& element() {
        if (!first_) out_.push_back(',');
        first_ = false;
        line(level_ + 1);
        return out_;
    }
    std::size_t inner_level() const noexcept { return level_ + 1; }
    void end() {
        if (!first_) line(level_);
        out_.push_back(']');
    }

private:
    void line(std::size_t level) {
        out_.push_back('\n');
        for (std::size_t i = 0; i < level; ++i) out_.append(indent_);
    }
    std::string& out_;
    std::size_t level_;
    std::string_view indent_;
    bool first_ = true;
};

// ---- writers by type --------------------------------------------------------

/// The writers of one type: compact text, indented text (at a nesting level),
/// and a value tree.
///
///     static void to_text(std::string&, const T&);
///     static void to_pretty_text(std::string&, const T&, std::size_t level, std::string_view indent);
///     static JsonValue to_value(const T&);
template <class T>
struct JsonWrite;

namespace detail {
// Scalars are written the same way in both text layouts.
template <class T, class Self>
struct ScalarWrite {
    static void to_pretty_text(std::string& out, const T& v, std::size_t, std::string_view) { Self::to_text(out, v); }
};
}  // namespace detail

template <>
struct JsonWrite<bool> : detail::ScalarWrite<bool, JsonWrite<bool>> {
    static void to_text(std::string& out, bool v) { out.append(v ? "true" : "false"); }
    static JsonValue to_value(bool v) { return JsonValue(v); }
};

template <class U>
requires(std::is_same_v<U, std::uint8_t> || std::is_same_v<U, std::uint32_t> ||
         std::is_same_v<U, std::uint64_t>) struct JsonWrite<U> : detail::ScalarWrite<U, JsonWrite<U>> {
    static void to_text(std::string& out, U v) { write_u64(out, v); }
    static JsonValue to_value(U v) { return JsonValue(static_cast<std::uint64_t>(v)); }
};

template <>
struct JsonWrite<std::int64_t> : detail::ScalarWrite<std::int64_t, JsonWrite<std::int64_t>> {
    static void to_text(std::string& out, std::int64_t v) { write_i64(out, v); }
    static JsonValue to_value(std::int64_t v) {
        return v < 0 ? JsonValue(v) : JsonValue(static_cast<std::uint64_t>(v));
    }
};

template <>
struct JsonWrite<double> : detail::ScalarWrite<double, JsonWrite<double>> {
    static void to_text(std::string& out, double v) { write_f64(out, v); }
    static JsonValue to_value(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }
};

template <>
struct JsonWrite<std::string> : detail::ScalarWrite<std::string, JsonWrite<std::string>> {
    static void to_text(std::string& out, const std::string& v) { write_escaped_str(out, v); }
    static JsonValue to_value(const std::string& v) { return JsonValue(v); }
};

template <>
struct JsonWrite<JsonValue> {
    static void to_text(std::string& out, const JsonValue& v) { write_json(out, v); }
    static void to_pretty_text(std::string& out, const JsonValue& v, std::size_t level, std::string_view indent) {
        std::string inner;
        write_json_pretty(inner, v, indent);
        // Re-indent the nested lines to the level the value stands at.
        std::string pad;
        for (std::size_t i = 0; i < level; ++i) pad.append(indent);
        for (char c : inner) {
            out.push_back(c);
            if (c == '\n') out.append(pad);
        }
    }
    static JsonValue to_value(const JsonValue& v) { return v; }
};

template <>
struct JsonWrite<JsonText> {
    static void to_text(std::string& out, const JsonText& v) { out.append(v.text()); }
    static void to_pretty_text(std::string& out, const JsonText& v, std::size_t level, std::string_view indent) {
        JsonWrite<JsonValue>::to_pretty_text(out, v.value(), level, indent);
    }
    static JsonValue to_value(const JsonText& v) { return v.value(); }
};

template <class T>
struct JsonWrite<std::optional<T>> {
    static void to_text(std::string& out, const std::optional<T>& v) {
        if (v)
            JsonWrite<T>::to_text(out, *v);
        else
            out.append("null");
    }
    static void to_pretty_text(std::string& out, const std::optional<T>& v, std::size_t level,
                               std::string_view indent) {
        if (v)
            JsonWrite<T>::to_pretty_text(out, *v, level, indent);
        else
            out.append("null");
    }
    static JsonValue to_value(const std::optional<T>& v) { return v ? JsonWrite<T>::to_value(*v) : JsonValue(nullptr); }
};

template <class T>
struct JsonWrite<std::vector<T>> {
    static void to_text(std::string& out, const std::vector<T>& v) {
        out.push_back('[');
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out.push_back(',');
            JsonWrite<T>::to_text(out, v[i]);
        }
        out.push_back(']');
    }
    static void to_pretty_text(std::string& out, const std::vector<T>& v, std::size_t level, std::string_view indent) {
        PrettyArray array(out, level, indent);
        for (const auto& item : v) JsonWrite<T>::to_pretty_text(array.element(), item, array.inner_level(), indent);
        array.end();
    }
    static JsonValue to_value(const std::vector<T>& v) {
        JsonValue out = JsonValue::array();
        for (const auto& item : v) out.push_back(JsonWrite<T>::to_value(item));
        return out;
    }
};

template <class T>
struct JsonWrite<std::map<std::string, T>> {
    static void to_text(std::string& out, const std::map<std::string, T>& m) {
        TextObject object(out);
        for (const auto& [key, value] : m) JsonWrite<T>::to_text(object.key(key), value);
        object.end();
    }
    static void to_pretty_text(std::string& out, const std::map<std::string, T>& m, std::size_t level,
                               std::string_view indent) {
        PrettyObject object(out, level, indent);
        for (const auto& [key, value] : m)
            JsonWrite<T>::to_pretty_text(object.key(key), value, object.inner_level(), indent);
        object.end();
    }
    static JsonValue to_value(const std::map<std::string, T>& m) {
        JsonValue out = JsonValue::object();
        for (const auto& [key, value] : m) out[key] = JsonWrite<T>::to_value(value);
        return out;
    }
};

/// Enumerations by their wire names.
template <NamedEnum E>
struct JsonWrite<E> : detail::ScalarWrite<E, JsonWrite<E>> {
    static std::string_view name(E v) {
        for (const auto& entry : Enum<E>::names) {
            if (detail::entry_value(entry) == v) return detail::entry_name(entry);
        }
        return "unknown";
    }
    static void to_text(std::string& out, E v) { write_escaped_str(out, name(v)); }
    static JsonValue to_value(E v) { return JsonValue(std::string(name(v))); }
};

namespace detail {

// Equality that holds all the way down: std::vector<X> claims operator==
// even when X has none.
template <class M>
struct deep_equality : std::bool_constant<std::equality_comparable<M>> {};
template <class M>
struct deep_equality<std::optional<M>> : deep_equality<M> {};
template <class M>
struct deep_equality<std::vector<M>> : deep_equality<M> {};
template <class K, class M>
struct deep_equality<std::map<K, M>> : deep_equality<M> {};

// Whether field I of `rec` holds what reading its absence would give.
template <Record T, std::size_t I>
bool holds_default(const T& rec) {
    constexpr auto& f = std::get<I>(fields_of<T>);
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    if constexpr (f.keep_default || f.presence == Presence::required) {
        return false;
    } else {
        const M& v = rec.*(f.member);
        static const T fresh{};
        if constexpr (deep_equality<M>::value) {
            if constexpr (f.has_default()) return v == f.make_default();
            return v == fresh.*(f.member);
        } else if constexpr (requires { v.has_value(); }) {
            return !v.has_value() && !(fresh.*(f.member)).has_value() && !f.has_default();
        } else if constexpr (requires { v.empty(); }) {
            return v.empty() && (fresh.*(f.member)).empty() && !f.has_default();
        } else {
            return false;
        }
    }
}

template <Record T, class Visit>
void for_written_fields(const T& rec, Visit&& visit) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr auto& f = std::get<I>(fields_of<T>);
                if (!holds_default<T, I>(rec)) visit(f.name, rec.*(f.member));
            }(),
            ...);
    }
    (std::make_index_sequence<field_count<T>>{});
}

}  // namespace detail

/// Records: an object of their written fields in declaration order.
template <Record T>
struct JsonWrite<T> {
    static void write_members(TextObject& object, const T& rec) {
        detail::for_written_fields(rec, [&](std::string_view name, const auto& v) {
            JsonWrite<std::remove_cvref_t<decltype(v)>>::to_text(object.key(name), v);
        });
    }
    static void write_members(PrettyObject& object, const T& rec) {
        detail::for_written_fields(rec, [&](std::string_view name, const auto& v) {
            JsonWrite<std::remove_cvref_t<decltype(v)>>::to_pretty_text(object.key(name), v, object.inner_level(),
                                                                        object.indent());
        });
    }
    static void write_members(JsonValue& object, const T& rec) {
        detail::for_written_fields(rec, [&](std::string_view name, const auto& v) {
            object[std::string(name)] = JsonWrite<std::remove_cvref_t<decltype(v)>>::to_value(v);
        });
    }
    static void to_text(std::string& out, const T& rec) {
        TextObject object(out);
        write_members(object, rec);
        object.end();
    }
    static void to_pretty_text(std::string& out, const T& rec, std::size_t level, std::string_view indent) {
        PrettyObject object(out, level, indent);
        write_members(object, rec);
        object.end();
    }
    static JsonValue to_value(const T& rec) {
        JsonValue out = JsonValue::object();
        write_members(out, rec);
        return out;
    }
};

/// Tagged records: the tag first, then the variant's fields; the catch-all
/// is written with the tag "unknown" alone.
template <Tagged V>
struct JsonWrite<V> {
    static std::string_view tag_name(const V& v) {
        const std::size_t i = v.index();
        return i < detail::named_count<V> ? TaggedRecord<V>::names[i] : std::string_view("unknown");
    }
    template <class Object>
    static void write_members(Object& object, const V& v) {
        std::visit(
            [&](const auto& alt) {
                using A = std::remove_cvref_t<decltype(alt)>;
                if constexpr (Record<A>) JsonWrite<A>::write_members(object, alt);
            },
            v);
    }
    static void to_text(std::string& out, const V& v) {
        TextObject object(out);
        write_escaped_str(object.key(TaggedRecord<V>::tag), tag_name(v));
        write_members(object, v);
        object.end();
    }
    static void to_pretty_text(std::string& out, const V& v, std::size_t level, std::string_view indent) {
        PrettyObject object(out, level, indent);
        write_escaped_str(object.key(TaggedRecord<V>::tag), tag_name(v));
        write_members(object, v);
        object.end();
    }
    static JsonValue to_value(const V& v) {
        JsonValue out = JsonValue::object();
        out[std::string(TaggedRecord<V>::tag)] = std::string(tag_name(v));
        write_members(out, v);
        return out;
    }
};

/// Compact JSON text of any writable value.
template <class T>
std::string write_to_text(const T& v) {
    std::string out;
    JsonWrite<T>::to_text(out, v);
    return out;
}
/// Indented JSON text (two spaces per level unless told otherwise).
template <class T>
std::string write_to_pretty_text(const T& v, std::string_view indent = "  ") {
    std::string out;
    JsonWrite<T>::to_pretty_text(out, v, 0, indent);
    return out;
}
template <class T>
JsonValue write_to_value(const T& v) {
    return JsonWrite<T>::to_value(v);
}

// ---- member writers -----------------------------------------------------------

inline void write_bool_field_to_text(TextObject& o, std::string_view key, bool v) {
    JsonWrite<bool>::to_text(o.key(key), v);
}
inline void write_bool_field_to_pretty_text(PrettyObject& o, std::string_view key, bool v) {
    JsonWrite<bool>::to_text(o.key(key), v);
}

}  // namespace tessarin::protocol::codec

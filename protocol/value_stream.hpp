#pragma once

// What reading a document's parsed value gives (the value form of the
// codec's readers, its first error included), found from the text without
// the tree of the whole document. The value form reads a record's members in
// order, each element of a list and each member of a map on its own, and
// stops at the first error, so the text is walked the same way: a record, a
// list or a map is taken apart member by member, and only the value a
// reader of a single value needs is parsed into a tree of its own, read and
// dropped. A body of millions of steps with one bad step then costs one
// step's tree, not millions.
//
// The text must be one whose parsed value is what it says: a document that
// parses, with no member name repeated in an object (`json_text_is_plain`;
// `plain_json_copy` makes one of any document that parses).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "protocol/codec_core.hpp"
#include "protocol/codec_enum.hpp"
#include "protocol/codec_record.hpp"
#include "protocol/codec_tagged.hpp"

namespace tessarin::protocol::codec {

namespace value_stream {

/// The value at the reader's place as a tree, or, when it is an array or an
/// object, a sketch of it: one of its kind holding at most its first two
/// elements or members, each a scalar as it stands or an empty array or
/// object. The reader is left just after the value.
JsonResult<JsonValue> parse_sketch(JsonReader& r);

/// Readers whose value form of an array or an object looks at no more than
/// its sketch: scalars, which only name the kind they were given (as their
/// buffered form does), and enumerations, which read one member's name and
/// whether its value is null, and refuse any other count of members.
template <class R>
inline constexpr bool reads_a_sketch = reads_content_kind_only<R>;
template <NamedEnum E>
inline constexpr bool reads_a_sketch<Codec<E>> = true;

template <class R>
JsonResult<void> outcome_of(JsonResult<JsonValue>&& value) {
    if (!value) return std::unexpected(std::move(value.error()));
    auto read = R::from_value(std::move(*value));
    if (!read) return std::unexpected(std::move(read.error()));
    return {};
}

/// Reads the value at the reader's place as `R::from_value` reads its parsed
/// value, leaving the reader just after it (or anywhere in it on an error,
/// which may carry a position the value form's has not). By default the
/// value is parsed whole.
template <class R>
struct Stream {
    static JsonResult<void> read(JsonReader& r) {
        const int c = r.peek_ws();
        if constexpr (reads_a_sketch<R>) {
            if (c == '[' || c == '{') return outcome_of<R>(parse_sketch(r));
        }
        return outcome_of<R>(parse_value(r));
    }
};

/// Null gives none; any other value goes to the inner reader.
template <class T>
struct Stream<Codec<std::optional<T>>> {
    static JsonResult<void> read(JsonReader& r) {
        if (r.peek_ws() == 'n') return r.skip_value();
        return Stream<Codec<T>>::read(r);
    }
};

/// Lists: each element read on its own.
template <class T>
struct Stream<Codec<std::vector<T>>> {
    static JsonResult<void> read(JsonReader& r) {
        using List = Codec<std::vector<T>>;
        if (r.peek_ws() != '[') return outcome_of<List>(parse_sketch(r));
        return read_list_from_text(r, List::expecting,
                                   [](JsonReader& reader) { return Stream<Codec<T>>::read(reader); });
    }
};

/// Maps from text: each member's value read on its own (in a plain text no
/// name comes twice, so none replaces another).
template <class T>
struct Stream<Codec<std::map<std::string, T>>> {
    static JsonResult<void> read(JsonReader& r) {
        using Map = Codec<std::map<std::string, T>>;
        if (r.peek_ws() != '{') return outcome_of<Map>(parse_sketch(r));
        return read_map_from_text(r, Map::expecting,
                                  [](std::string_view, JsonReader& reader) { return Stream<Codec<T>>::read(reader); });
    }
};

/// A field reader whose value form is another reader's (`value_reader`).
template <class R>
requires requires { typename R::value_reader; }
struct Stream<R> : Stream<typename R::value_reader> {};

template <Record T, std::size_t I>
JsonResult<void> stream_field(JsonReader& r) {
    using R = typename std::remove_cvref_t<decltype(std::get<I>(detail::fields_of<T>))>::reader;
    return Stream<R>::read(r);
}

template <Record T>
JsonResult<void> stream_field_at(std::size_t idx, JsonReader& r) {
    JsonResult<void> result;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((idx == I ? (result = stream_field<T, I>(r), true) : false) || ...);
    }
    (std::make_index_sequence<detail::field_count<T>>{});
    return result;
}

/// Tagged records, as `read_tagged_from_value` reads them: the tag checked
/// where it stands, the members or elements the variants can read parsed
/// (only a sketch where a reader looks at no more than a container's kind),
/// the others skipped, then the selected variant read from them.
template <Tagged V>
struct Stream<Codec<V>> {
    static JsonResult<void> read(JsonReader& r) {
        using namespace detail;
        const int c = r.peek_ws();
        if (c != '{' && c != '[') return outcome_of<Codec<V>>(parse_value(r));
        std::optional<std::size_t> variant;
        auto tag = [&variant](JsonReader& reader) -> JsonResult<void> {
            auto name = parse_sketch(reader);
            if (!name) return std::unexpected(std::move(name.error()));
            if (!name->is_string()) return std::unexpected(invalid_type(describe_value(*name), "variant identifier"));
            variant = match_tag<V>(name->template get_ref<const std::string&>());
            return {};
        };
        auto buffer = [](MemberUse use, JsonReader& reader) -> JsonResult<std::optional<Content>> {
            if (use == MemberUse::none) {
                if (auto e = reader.skip_value(); !e) return std::unexpected(std::move(e.error()));
                return std::optional<Content>();
            }
            auto value = use == MemberUse::kind ? parse_sketch(reader) : parse_value(reader);
            if (!value) return std::unexpected(std::move(value.error()));
            return std::optional<Content>(content_from_value(std::move(*value)));
        };
        JsonResult<V> read = std::unexpected(missing_tag<V>());
        if (c == '{') {
            Content::Map pairs;
            auto members = read_map_from_text(r, "", [&](std::string_view key, JsonReader& reader) -> JsonResult<void> {
                if (key == TaggedRecord<V>::tag) return tag(reader);
                auto value = buffer(member_use<V>(variant, key), reader);
                if (!value) return std::unexpected(std::move(value.error()));
                if (*value) pairs.emplace_back(Content::string(std::string(key)), std::move(**value));
                return {};
            });
            if (!members) return members;
            if (variant) read = read_variant<V>(*variant, Content::map(std::move(pairs)));
        } else {
            Content::Seq kept;
            std::size_t count = 0;
            auto elements = read_list_from_text(r, "", [&](JsonReader& reader) -> JsonResult<void> {
                if (!variant) return tag(reader);
                auto value = buffer(element_use<V>(*variant, count++), reader);
                if (!value) return std::unexpected(std::move(value.error()));
                if (*value) kept.push_back(std::move(**value));
                return {};
            });
            if (!elements) return elements;
            if (variant) read = read_variant_elements<V>(*variant, std::move(kept), count);
        }
        if (!read) return std::unexpected(std::move(read.error()));
        return {};
    }
};

/// A type whose readers read its `tagged_variant` in every form and wrap it.
template <class T>
requires requires { typename T::tagged_variant; }
struct Stream<Codec<T>> : Stream<Codec<typename T::tagged_variant>> {};

/// Records, as `read_record_from_value` reads them: an object's members in
/// order (unknown ones skipped or refused, a field given twice by its two
/// keys refused), then the first required field missing; an array's fields
/// in order, then the first one missing or the count of the extra ones.
template <Record T>
struct Stream<Codec<T>> {
    static JsonResult<void> read(JsonReader& r) {
        using namespace detail;
        constexpr std::size_t n = field_count<T>;
        const int c = r.peek_ws();
        if (c != '{' && c != '[') return outcome_of<Codec<T>>(parse_value(r));
        // Nothing read is kept: the record only takes the defaults that
        // finishing it gives.
        T out{};
        if (c == '{') {
            Seen<T> seen;
            auto member = [&seen](std::string_view key, JsonReader& reader) -> JsonResult<void> {
                const std::size_t idx = match_field<T>(key);
                if (idx == n) {
                    if constexpr (denies_unknown<T>()) return std::unexpected(unknown_field<T>(key));
                    return reader.skip_value();
                }
                if (seen[idx]) return std::unexpected(duplicate_field_error(names_of<T>[idx]));
                seen.set(idx);
                return stream_field_at<T>(idx, reader);
            };
            auto members = read_map_from_text(r, expecting_struct<T>(), member);
            if (!members) return members;
            return finish_object(out, seen);
        }
        std::size_t count = 0;
        auto elements = read_list_from_text(r, expecting_struct<T>(), [&count](JsonReader& reader) -> JsonResult<void> {
            const std::size_t i = count++;
            return i < n ? stream_field_at<T>(i, reader) : reader.skip_value();
        });
        if (!elements) return elements;
        for (std::size_t i = count; i < n; ++i) {
            if (auto e = element_missing(i, out); !e) return e;
        }
        if (count > n) return std::unexpected(invalid_length_error(count, "fewer elements in array"));
        return {};
    }
};

}  // namespace value_stream

/// What `read_from_value<T>` gives for the parsed value of `text`, a plain
/// document (see the head of this file): nothing when it reads, else its
/// error, without a position as the value form gives it.
template <Readable T>
JsonResult<void> read_as_value(std::string_view text) {
    JsonReader r = JsonReader::from_bytes(text);
    auto read = value_stream::Stream<Codec<T>>::read(r);
    if (!read) {
        // The walk through the text placed the error; the value form has no place.
        read.error().line = 0;
        read.error().column = 0;
    }
    return read;
}

}  // namespace tessarin::protocol::codec

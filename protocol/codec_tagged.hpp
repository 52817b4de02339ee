#pragma once

// Tagged records: a record of several variants, named by one member of the
// object (anywhere among its members) or by the first element of the array
// shape. The rest is buffered, then read as the selected variant. Only what
// a variant can read is buffered: a member no variant has, or that the
// selected one lacks, is checked and dropped, and so is a member's third
// occurrence (its second is refused before it) and an element past the
// variant's fields (only their count is kept, for the error). So a record
// of millions of members this client does not know costs none of them.
//
/// How to declare one: a `std::variant` whose alternatives are the named
/// variants in declaration order, each a record (see codec_record.hpp, with
/// `json_struct_variant`), and last the catch-all for names this client does
/// not know (an empty struct). Then specialise `TaggedRecord`:
///
///     using Notice = std::variant<CreditsLow, RenewalFailed, UnknownNotice>;
///     template <> struct codec::TaggedRecord<Notice> {
///         static constexpr std::string_view record = "UsageNotice";
///         static constexpr std::string_view tag = "kind";
///         static constexpr std::array<std::string_view, 2> names{"credits_low", "renewal_failed"};
///         static constexpr std::string_view catch_all = "Unknown";  // optional, "Unknown" by default
///     };

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/codec_core.hpp"
#include "protocol/codec_record.hpp"

namespace tessarin::protocol::codec {

template <class V>
struct TaggedRecord;

namespace detail {
template <class V>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};
}  // namespace detail

template <class V>
concept Tagged = detail::is_variant<V>::value && requires {
    { TaggedRecord<V>::record } -> std::convertible_to<std::string_view>;
    { TaggedRecord<V>::tag } -> std::convertible_to<std::string_view>;
    TaggedRecord<V>::names;
};

namespace detail {

template <Tagged V>
inline constexpr std::size_t named_count = std::variant_size_v<V> - 1;

template <Tagged V>
std::size_t match_tag(std::string_view name) {
    const auto& names = TaggedRecord<V>::names;
    for (std::size_t i = 0; i < named_count<V>; ++i) {
        if (names[i] == name) return i;
    }
    return named_count<V>;
}

template <Tagged V>
std::string_view catch_all_name() {
    if constexpr (requires { TaggedRecord<V>::catch_all; }) {
        return TaggedRecord<V>::catch_all;
    } else {
        return "Unknown";
    }
}

template <Tagged V>
std::string expecting_tagged() {
    return "internally tagged enum " + std::string(TaggedRecord<V>::record);
}

template <Tagged V>
JsonError missing_tag() {
    return missing_field_error(TaggedRecord<V>::tag);
}

template <Tagged V, std::size_t I>
JsonResult<V> read_alternative(Content&& rest) {
    using A = std::variant_alternative_t<I, V>;
    if constexpr (I == named_count<V>) {
        if (auto e = read_unit_variant_from_content(std::move(rest), TaggedRecord<V>::record, catch_all_name<V>());
            !e) {
            return std::unexpected(std::move(e.error()));
        }
        return JsonResult<V>(std::in_place, std::in_place_index<I>);
    } else {
        auto a = Codec<A>::from_content(std::move(rest));
        if (!a) return std::unexpected(std::move(a.error()));
        return JsonResult<V>(std::in_place, std::in_place_index<I>, std::move(*a));
    }
}

// Reads the selected variant from the buffered rest of the record.
template <Tagged V, std::size_t I = 0>
JsonResult<V> read_variant(std::size_t idx, Content&& rest) {
    if constexpr (I + 1 < std::variant_size_v<V>) {
        if (idx != I) return read_variant<V, I + 1>(idx, std::move(rest));
    }
    return read_alternative<V, I>(std::move(rest));
}

// What a variant's buffered reader looks at of a member or element: nothing,
// the kind of an array or object (a scalar in full), or the whole value.
enum class MemberUse : std::uint8_t { none, kind, whole };

// Whether the buffered rest can leave out what the variants do not read: so
// when every named variant is a record that skips unknown members.
template <Tagged V>
constexpr bool filters_rest() {
    return []<std::size_t... I>(std::index_sequence<I...>) {
        return ((Record<std::variant_alternative_t<I, V>> && !denies_unknown<std::variant_alternative_t<I, V>>()) &&
                ...);
    }
    (std::make_index_sequence<named_count<V>>{});
}

template <Record A, std::size_t... I>
MemberUse field_use(std::size_t idx, std::index_sequence<I...>) {
    MemberUse use = MemberUse::whole;
    (void)((idx == I ? (use = reads_content_kind_only<
                                  typename std::remove_cvref_t<decltype(std::get<I>(fields_of<A>))>::reader>
                                  ? MemberUse::kind
                                  : MemberUse::whole,
                        true)
                     : false) ||
           ...);
    return use;
}

template <Tagged V, std::size_t I>
MemberUse alternative_member_use(std::string_view key) {
    if constexpr (I == named_count<V>) {
        return MemberUse::none;  // the catch-all drops the members
    } else {
        using A = std::variant_alternative_t<I, V>;
        const std::size_t idx = match_field<A>(key);
        if (idx == field_count<A>) return MemberUse::none;
        return field_use<A>(idx, std::make_index_sequence<field_count<A>>{});
    }
}

// What the selected variant (every one, while none is) reads of a member.
template <Tagged V>
MemberUse member_use(std::optional<std::size_t> variant, std::string_view key) {
    if constexpr (!filters_rest<V>()) {
        return MemberUse::whole;
    } else {
        MemberUse most = MemberUse::none;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((most = !variant || *variant == I ? std::max(most, alternative_member_use<V, I>(key)) : most), ...);
        }
        (std::make_index_sequence<std::variant_size_v<V>>{});
        return most;
    }
}

// What the selected variant reads of the element at `pos` after the tag.
template <Tagged V, std::size_t I = 0>
MemberUse element_use(std::size_t variant, std::size_t pos) {
    if constexpr (!filters_rest<V>()) {
        return MemberUse::whole;
    } else if constexpr (I + 1 < std::variant_size_v<V>) {
        if (variant != I) return element_use<V, I + 1>(variant, pos);
        using A = std::variant_alternative_t<I, V>;
        if (pos >= field_count<A>) return MemberUse::none;
        return field_use<A>(pos, std::make_index_sequence<field_count<A>>{});
    } else {
        return MemberUse::none;  // the catch-all takes no element
    }
}

// Reads the selected variant from the elements after the tag, of which
// `count` were given and the first ones kept: the elements dropped past
// the variant's fields are refused by their count once the fields read.
template <Tagged V>
JsonResult<V> read_variant_elements(std::size_t idx, Content::Seq&& kept, std::size_t count) {
    const std::size_t fields = kept.size();
    auto read = read_variant<V>(idx, Content::seq(std::move(kept)));
    if (!read || count == fields) return read;
    return std::unexpected(invalid_length_error(count, elements_in_sequence(fields)));
}

// Buffers one member or element as much as `use` asks, or walks it.
inline JsonResult<std::optional<Content>> buffer_for(MemberUse use, JsonReader& r) {
    if (use == MemberUse::none) {
        if (auto e = walk_content_in_text(r); !e) return std::unexpected(std::move(e.error()));
        return std::optional<Content>();
    }
    auto value = use == MemberUse::kind ? content_kind_from_text(r) : content_from_text(r);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<Content>(std::move(*value));
}

// How often each member name a variant reads has been buffered: a third
// occurrence is never reached, as the reader refuses the second.
class MemberCounts {
public:
    bool keep(std::string_view name) {
        for (auto& [seen, count] : seen_) {
            if (seen == name) return ++count <= 2;
        }
        seen_.emplace_back(std::string(name), 1);
        return true;
    }

private:
    std::vector<std::pair<std::string, int>> seen_;
};

}  // namespace detail

/// From a parsed value. The tag must be a string.
template <Tagged V>
JsonResult<V> read_tagged_from_value(JsonValue&& v) {
    using namespace detail;
    std::optional<std::size_t> variant;
    if (v.is_object()) {
        Content::Map pairs;
        auto& members = v.get_ref<JsonValue::object_t&>();
        pairs.reserve(reserve_limit(members.size(), sizeof(Content::Map::value_type)));
        for (auto& member : members) {
            if (member.first == TaggedRecord<V>::tag) {
                if (!member.second.is_string()) {
                    return std::unexpected(invalid_type(describe_value(member.second), "variant identifier"));
                }
                variant = match_tag<V>(member.second.template get_ref<const std::string&>());
            } else {
                pairs.emplace_back(Content::string(member.first), content_from_value(std::move(member.second)));
            }
        }
        if (!variant) return std::unexpected(missing_tag<V>());
        return read_variant<V>(*variant, Content::map(std::move(pairs)));
    }
    if (v.is_array()) {
        auto& items = v.get_ref<JsonValue::array_t&>();
        if (items.empty()) return std::unexpected(missing_tag<V>());
        if (!items.front().is_string()) {
            return std::unexpected(invalid_type(describe_value(items.front()), "variant identifier"));
        }
        const std::size_t idx = match_tag<V>(items.front().template get_ref<const std::string&>());
        Content::Seq rest;
        rest.reserve(reserve_limit(items.size() - 1, sizeof(Content)));
        for (std::size_t i = 1; i < items.size(); ++i) rest.push_back(content_from_value(std::move(items[i])));
        return read_variant<V>(idx, Content::seq(std::move(rest)));
    }
    return std::unexpected(invalid_type(describe_value(v), expecting_tagged<V>()));
}

/// From buffered content. The tag may also be a non-negative whole number:
/// the variant's position, past the last named one the catch-all.
template <Tagged V>
JsonResult<V> read_tagged_from_content(Content&& c) {
    using namespace detail;
    auto tag_of = [](Content& tag) -> JsonResult<std::size_t> {
        if (tag.is_text() || tag.is_bytes()) return match_tag<V>(tag.as_text());
        if (tag.is_unsigned()) {
            return static_cast<std::size_t>(std::min<std::uint64_t>(tag.as_unsigned(), named_count<V>));
        }
        return std::unexpected(invalid_type(describe_content(tag), "variant identifier"));
    };
    if (c.kind() == Content::Kind::map) {
        std::optional<std::size_t> variant;
        Content::Map rest;
        for (auto& pair : c.as_map()) {
            if ((pair.first.is_text() || pair.first.is_bytes()) && pair.first.as_text() == TaggedRecord<V>::tag) {
                if (variant) return std::unexpected(duplicate_field_error(TaggedRecord<V>::tag));
                auto idx = tag_of(pair.second);
                if (!idx) return std::unexpected(std::move(idx.error()));
                variant = *idx;
            } else {
                rest.push_back(std::move(pair));
            }
        }
        if (!variant) return std::unexpected(missing_tag<V>());
        return read_variant<V>(*variant, Content::map(std::move(rest)));
    }
    if (c.kind() == Content::Kind::seq) {
        auto& items = c.as_seq();
        if (items.empty()) return std::unexpected(missing_tag<V>());
        auto idx = tag_of(items.front());
        if (!idx) return std::unexpected(std::move(idx.error()));
        items.erase(items.begin());
        return read_variant<V>(*idx, std::move(c));
    }
    return std::unexpected(invalid_type(describe_content(c), expecting_tagged<V>()));
}

/// From JSON text at the reader's place. Errors of the tag and of the
/// syntax carry positions; errors of the variant's members come back without
/// one (an enclosing record reader adds its own).
template <Tagged V>
JsonResult<V> read_tagged_from_text(JsonReader& r) {
    using namespace detail;
    const int first = r.peek_ws();
    if (first != '{' && first != '[') return std::unexpected(r.invalid_type(expecting_tagged<V>()));
    std::string scratch;
    auto read_tag = [&]() -> JsonResult<std::size_t> {
        if (r.peek_ws() != '"') return std::unexpected(r.invalid_type("variant identifier"));
        auto name = r.read_string(scratch);
        if (!name) return std::unexpected(std::move(name.error()));
        return match_tag<V>(*name);
    };
    std::optional<std::size_t> variant;
    if (first == '[') {
        Content::Seq kept;
        std::size_t count = 0;
        auto walked = walk_array(r, [&](JsonReader&) -> JsonResult<void> {
            if (!variant) {
                auto idx = read_tag();
                if (!idx) return std::unexpected(std::move(idx.error()));
                variant = *idx;
                return {};
            }
            auto element = buffer_for(element_use<V>(*variant, count++), r);
            if (!element) return std::unexpected(std::move(element.error()));
            if (*element) kept.push_back(std::move(**element));
            return {};
        });
        if (!walked) return std::unexpected(std::move(walked.error()));
        if (!variant) return std::unexpected(r.fix_position(missing_tag<V>()));
        return read_variant_elements<V>(*variant, std::move(kept), count);
    }
    Content::Map pairs;
    MemberCounts counts;
    std::string key_scratch;
    auto walked = walk_object(r, key_scratch, [&](std::string_view key, JsonReader&) -> JsonResult<void> {
        if (key == TaggedRecord<V>::tag) {
            if (variant) return std::unexpected(duplicate_field_error(TaggedRecord<V>::tag));
            if (auto e = r.read_colon(); !e) return e;
            auto idx = read_tag();
            if (!idx) return std::unexpected(std::move(idx.error()));
            variant = *idx;
            return {};
        }
        if (auto e = r.read_colon(); !e) return e;
        MemberUse use = member_use<V>(variant, key);
        if (filters_rest<V>() && use != MemberUse::none && !counts.keep(key)) use = MemberUse::none;
        // The key is kept before the value is read: a key with an escape lives
        // in the scratch only until the next string is read.
        std::optional<Content> name;
        if (use != MemberUse::none) name = content_from_string(r, key);
        auto value = buffer_for(use, r);
        if (!value) return std::unexpected(std::move(value.error()));
        if (*value) pairs.emplace_back(std::move(*name), std::move(**value));
        return {};
    });
    if (!walked) return std::unexpected(std::move(walked.error()));
    if (!variant) return std::unexpected(r.fix_position(missing_tag<V>()));
    return read_variant<V>(*variant, Content::map(std::move(pairs)));
}

template <Tagged V>
struct Codec<V> {
    static JsonResult<V> from_value(JsonValue&& v) { return read_tagged_from_value<V>(std::move(v)); }
    static JsonResult<V> from_text(JsonReader& r) { return read_tagged_from_text<V>(r); }
    static JsonResult<V> from_content(Content&& c) { return read_tagged_from_content<V>(std::move(c)); }
};

}  // namespace tessarin::protocol::codec

#pragma once

// Enumerations of names: read from a string, or from an object with exactly
// one member whose key is the name and whose value is null. Generic over a
// name table, so every wire enumeration reads the same way.

#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/codec_core.hpp"
#include "protocol/json_walk.hpp"

namespace tessarin::protocol {

/// The traits of a wire enumeration (specialised beside each enumeration):
/// `names`, a table of entries {value, wire name} in declaration order, and
/// `catch_all`, the value for names this client does not know, when the
/// enumeration has one.
template <class E>
struct Enum;

namespace codec {

namespace detail {
template <class Entry>
constexpr auto entry_value(const Entry& e) {
    if constexpr (requires {
                      e.value;
                      e.name;
                  }) {
        return e.value;
    } else {
        const auto& [value, name] = e;
        return value;
    }
}
template <class Entry>
constexpr std::string_view entry_name(const Entry& e) {
    if constexpr (requires {
                      e.value;
                      e.name;
                  }) {
        return e.name;
    } else {
        const auto& [value, name] = e;
        return name;
    }
}
}  // namespace detail

/// How one enumeration is read: its name table (any range of {value, name}
/// pairs, or of entries with `.value` and `.name`) and its catch-all value.
template <class E, class Names>
struct EnumNames {
    const Names& names;
    std::optional<E> catch_all;

    /// The value a name stands for, the catch-all for an unknown name, or
    /// "unknown variant `{name}`, expected {names}" without a catch-all.
    JsonResult<E> match(std::string_view name) const {
        for (const auto& entry : names) {
            if (detail::entry_name(entry) == name) return detail::entry_value(entry);
        }
        if (catch_all) return *catch_all;
        std::vector<std::string_view> listed;
        if constexpr (std::ranges::sized_range<Names>) listed.reserve(std::ranges::size(names));
        for (const auto& entry : names) listed.push_back(detail::entry_name(entry));
        return std::unexpected(unknown_variant_error(name, listed));
    }

    JsonResult<E> from_value(JsonValue&& v) const {
        if (v.is_string()) return match(v.get_ref<const std::string&>());
        if (v.is_object()) {
            auto& members = v.get_ref<JsonValue::object_t&>();
            if (members.size() != 1) return std::unexpected(invalid_value("map", "map with a single key"));
            auto e = match(members.front().first);
            if (!e) return e;
            if (!members.front().second.is_null()) {
                return std::unexpected(invalid_type(describe_value(members.front().second), "unit"));
            }
            return e;
        }
        return std::unexpected(invalid_type(describe_value(v), "string or map"));
    }

    JsonResult<E> from_text(JsonReader& r) const {
        const int c = r.peek_ws();
        std::string scratch;
        if (c == '"') {
            auto name = r.read_string(scratch);
            if (!name) return std::unexpected(std::move(name.error()));
            auto e = match(*name);
            if (!e) return std::unexpected(r.fix_position(std::move(e.error())));
            return e;
        }
        if (c != '{') {
            if (c < 0) return std::unexpected(r.peek_error("EOF while parsing a value"));
            return std::unexpected(r.peek_error("expected value"));
        }
        // One member, named by the enumeration, whose value is null: what
        // follows it is checked here, so that a second member is refused where
        // it starts.
        std::optional<E> found;
        auto walked = walk_object(r, scratch, [&](std::string_view name, JsonReader& in) -> JsonResult<void> {
            auto e = match(name);
            if (!e) return std::unexpected(std::move(e.error()));
            if (auto colon = in.read_colon(); !colon) return colon;
            if (auto unit = read_unit_from_text(in); !unit) return unit;
            const int d = in.peek_ws();
            if (d < 0) return std::unexpected(in.peek_error("EOF while parsing an object"));
            if (d != '}') return std::unexpected(in.peek_error("expected value"));
            found = *e;
            return {};
        });
        if (!walked) return std::unexpected(std::move(walked.error()));
        // `{}`: the error stands just past its closing bracket.
        if (!found) return std::unexpected(r.error("expected value"));
        return *found;
    }

    JsonResult<E> from_content(Content&& c) const {
        if (c.is_text() || c.is_bytes()) return match(c.as_text());
        if (c.kind() == Content::Kind::map) {
            auto& pairs = c.as_map();
            if (pairs.size() != 1) return std::unexpected(invalid_value("map", "map with a single key"));
            auto& [key, value] = pairs.front();
            if (!key.is_text() && !key.is_bytes()) {
                return std::unexpected(invalid_type(describe_content(key), "variant identifier"));
            }
            auto e = match(key.as_text());
            if (!e) return e;
            if (auto unit = unit_from_content(&value); !unit) return std::unexpected(std::move(unit.error()));
            return e;
        }
        return std::unexpected(invalid_type(describe_content(c), "string or map"));
    }
};

template <class E, class Names>
EnumNames(const Names&, std::optional<E>) -> EnumNames<E, Names>;

template <class E, class Names>
JsonResult<E> read_enum_from_value(JsonValue&& v, const Names& names, std::optional<E> catch_all = std::nullopt) {
    return EnumNames<E, Names>{names, catch_all}.from_value(std::move(v));
}
template <class E, class Names>
JsonResult<E> read_enum_from_text(JsonReader& r, const Names& names, std::optional<E> catch_all = std::nullopt) {
    return EnumNames<E, Names>{names, catch_all}.from_text(r);
}
template <class E, class Names>
JsonResult<E> read_enum_from_content(Content&& c, const Names& names, std::optional<E> catch_all = std::nullopt) {
    return EnumNames<E, Names>{names, catch_all}.from_content(std::move(c));
}

/// An enumeration whose `Enum<E>` traits give `names`.
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    std::ranges::begin(Enum<E>::names);
};

template <NamedEnum E>
struct Codec<E> {
    static constexpr std::string_view expecting = "string or map";
    static auto names() {
        std::optional<E> catch_all;
        if constexpr (requires { Enum<E>::catch_all; }) catch_all = Enum<E>::catch_all;
        return EnumNames<E, std::remove_cvref_t<decltype(Enum<E>::names)>>{Enum<E>::names, catch_all};
    }
    static JsonResult<E> from_value(JsonValue&& v) { return names().from_value(std::move(v)); }
    static JsonResult<E> from_text(JsonReader& r) { return names().from_text(r); }
    static JsonResult<E> from_content(Content&& c) { return names().from_content(std::move(c)); }
};

}  // namespace codec
}  // namespace tessarin::protocol

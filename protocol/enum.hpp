#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace tessarin::protocol {

/// One value of a wire enumeration: the value, its wire name and the text the
/// JSON Schema prints for it (empty when the value has no description).
template <class E>
struct EnumEntry {
    E value;
    std::string_view name;
    std::string_view description = {};
};

/// Traits of a wire enumeration. Each enumeration specialises it beside its
/// declaration, deriving from `EnumTraits` and giving `names`, its one table
/// of wire names in declaration order, and `catch_all` when it has a value for
/// names this client does not know. Generic code (codec readers, schema
/// builders) calls `Enum<E>::...` the same way for every type.
template <class E>
struct Enum;

/// The shared operations of every `Enum<E>`, written once over `Traits::names`.
template <class E, class Traits>
struct EnumTraits {
    /// The value whose wire name equals `name` byte for byte, if any.
    static constexpr std::optional<E> find(std::string_view name) noexcept {
        for (const auto& entry : Traits::names) {
            if (entry.name == name) return entry.value;
        }
        return std::nullopt;
    }

    /// The wire name of a value; empty only for a value outside the enumeration.
    static constexpr std::string_view name(E value) noexcept {
        for (const auto& entry : Traits::names) {
            if (entry.value == value) return entry.name;
        }
        return {};
    }

    /// The text of a value in messages and listings: its wire name, unquoted.
    static constexpr std::string_view fmt(E value) noexcept { return name(value); }
};

/// An enumeration that has a name table.
template <class E>
concept WireEnum = std::is_enum_v<E> && requires {
    { Enum<E>::names.size() } -> std::convertible_to<std::size_t>;
};

/// A wire enumeration with a value for names this client does not know.
template <class E>
concept CatchAllEnum = WireEnum<E> && requires {
    { Enum<E>::catch_all } -> std::convertible_to<E>;
};

}  // namespace tessarin::protocol

#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "protocol/enum.hpp"

/// The words of the look settings (`ui.*`): each enumeration with its one
/// table of words, which the settings table, the reader and the workbench all
/// take their choices from; and the values of those settings.
namespace tessarin::config {

enum class Theme : std::uint8_t { automatic, dark, light, ansi, mono };
enum class BorderStyle : std::uint8_t { rounded, plain, double_line, none };
enum class ClipboardMode : std::uint8_t { automatic, system, terminal, off };
enum class Density : std::uint8_t { compact, comfortable, spacious };
enum class MathStyle : std::uint8_t { automatic, linear };
/// The three-way switch of `ui.unicode` and `ui.sidebar`.
enum class AutoSwitch : std::uint8_t { automatic, on, off };

/// The values of the `ui.*` settings, one member per key. Each is
/// bound to its key by its row of the settings table (setting_table.cpp),
/// which holds its default: a default `UiValues` has every row's default.
struct UiValues {
    UiValues() noexcept;

    Theme theme{};
    AutoSwitch unicode{};
    MathStyle math{};
    Density density{};
    std::uint16_t width{};  ///< columns
    BorderStyle borders{};
    AutoSwitch sidebar{};
    ClipboardMode clipboard{};
    bool mouse{};
    std::uint32_t history{};
    bool cache{};
    std::uint32_t cache_days{};

    bool operator==(const UiValues&) const = default;
};

/// The words of an enumeration's table, in its order.
template <class E>
constexpr auto words_of() {
    constexpr auto& names = protocol::Enum<E>::names;
    std::array<std::string_view, names.size()> out{};
    for (std::size_t i = 0; i < names.size(); ++i) out[i] = names[i].name;
    return out;
}

}  // namespace tessarin::config

namespace tessarin::protocol {

template <>
struct Enum<config::Theme> : EnumTraits<config::Theme, Enum<config::Theme>> {
    using E = config::Theme;
    static constexpr std::array<EnumEntry<E>, 5> names{{
        {E::automatic, "auto"},
        {E::dark, "dark"},
        {E::light, "light"},
        {E::ansi, "ansi"},
        {E::mono, "mono"},
    }};
};

template <>
struct Enum<config::BorderStyle> : EnumTraits<config::BorderStyle, Enum<config::BorderStyle>> {
    using E = config::BorderStyle;
    static constexpr std::array<EnumEntry<E>, 4> names{{
        {E::rounded, "rounded"},
        {E::plain, "plain"},
        {E::double_line, "double"},
        {E::none, "none"},
    }};
};

template <>
struct Enum<config::ClipboardMode> : EnumTraits<config::ClipboardMode, Enum<config::ClipboardMode>> {
    using E = config::ClipboardMode;
    static constexpr std::array<EnumEntry<E>, 4> names{{
        {E::automatic, "auto"},
        {E::system, "system"},
        {E::terminal, "terminal"},
        {E::off, "off"},
    }};
};

template <>
struct Enum<config::Density> : EnumTraits<config::Density, Enum<config::Density>> {
    using E = config::Density;
    static constexpr std::array<EnumEntry<E>, 3> names{{
        {E::compact, "compact"},
        {E::comfortable, "comfortable"},
        {E::spacious, "spacious"},
    }};
};

template <>
struct Enum<config::MathStyle> : EnumTraits<config::MathStyle, Enum<config::MathStyle>> {
    using E = config::MathStyle;
    static constexpr std::array<EnumEntry<E>, 2> names{{
        {E::automatic, "auto"},
        {E::linear, "linear"},
    }};
};

template <>
struct Enum<config::AutoSwitch> : EnumTraits<config::AutoSwitch, Enum<config::AutoSwitch>> {
    using E = config::AutoSwitch;
    static constexpr std::array<EnumEntry<E>, 3> names{{
        {E::automatic, "auto"},
        {E::on, "on"},
        {E::off, "off"},
    }};
};

}  // namespace tessarin::protocol

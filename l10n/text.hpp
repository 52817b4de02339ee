#pragma once

#include <concepts>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json_fwd.hpp>

namespace tessarin::l10n {

/// A text that lives as long as the program: a string literal, or an entry of
/// a constant table. Message ids written in the code and argument names are
/// held this way, without a copy.
class StaticStr {
public:
    template <std::size_t N>
    constexpr StaticStr(const char (&literal)[N]) noexcept : view_(literal, N - 1) {}

    /// For ids taken from constant tables; `text` must outlive the program.
    static constexpr StaticStr from_static(std::string_view text) noexcept { return StaticStr(text); }

    constexpr std::string_view view() const noexcept { return view_; }

private:
    constexpr explicit StaticStr(std::string_view text) noexcept : view_(text) {}
    std::string_view view_;
};

class Text;

/// The value of one message argument.
class Arg {
public:
    struct Str {
        std::string text;
    };
    struct Num {
        double value;
    };
    /// A nested text, rendered before it is inserted.
    struct Nested {
        std::unique_ptr<Text> text;
    };

    Arg(std::string text);
    Arg(std::string_view text);
    Arg(const char* text);
    Arg(Text text);
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::same_as<T, bool> && !std::same_as<T, char>) Arg(T number)
        : Arg(Num{static_cast<double>(number)}) {}

    Arg(const Arg& other);
    Arg& operator=(const Arg& other);
    Arg(Arg&&) noexcept;
    Arg& operator=(Arg&&) noexcept;
    ~Arg();

    const std::variant<Str, Num, Nested>& value() const noexcept { return value_; }

private:
    // Out of line, where Text is complete: clang builds the variant where it
    // is written and needs the destructor of every alternative there.
    explicit Arg(Num number);

    std::variant<Str, Num, Nested> value_;
};

/// Words to be shown: a catalogue message with named arguments, a text shown
/// as it is, or several texts on lines of their own. Rendered only when shown
/// (`render_text_to_string`).
class Text {
public:
    struct Plain {
        std::string text;
    };
    struct Lines {
        std::vector<Text> lines;
    };
    struct Message {
        /// Either a static id (the usual case) or one composed at run time.
        std::variant<std::string_view, std::string> id;
        /// In the order added; a key may occur more than once (the last wins).
        std::vector<std::pair<std::string_view, Arg>> args;

        std::string_view id_view() const noexcept;
    };

    /// A message with an id written in the code.
    static Text message(StaticStr id);
    /// A message whose id is composed at run time.
    static Text message_owned(std::string id);
    static Text plain(std::string text);
    static Text lines(std::vector<Text> lines);

    /// Appends an argument to a message; a Plain or Lines text is returned
    /// unchanged and the value dropped.
    Text arg(StaticStr key, Arg value) &&;
    Text arg(StaticStr key, Arg value) const&;

    const std::variant<Plain, Lines, Message>& value() const noexcept { return value_; }

private:
    explicit Text(std::variant<Plain, Lines, Message> value) : value_(std::move(value)) {}
    std::variant<Plain, Lines, Message> value_;
};

/// The form for logs: `Message { id: "x", args: [("k", Num(2.0))] }` and so on.
/// With `multiline` each field and list element stands on a line of its own.
std::string debug_string(const Text& text, bool multiline = false);

/// JSON form: a string holding the rendering.
void to_json(nlohmann::ordered_json& json, const Text& text);
void to_json(nlohmann::json& json, const Text& text);

}  // namespace tessarin::l10n

namespace tessarin {
using l10n::Arg;
using l10n::Text;
}  // namespace tessarin

/// Text form: the rendering.
template <>
struct fmt::formatter<tessarin::l10n::Text> : fmt::formatter<std::string_view> {
    format_context::iterator format(const tessarin::l10n::Text& text, format_context& ctx) const;
};

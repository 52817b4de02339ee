#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace tessarin::term {

/// The keys the decoder tells apart. The order is part of the interface:
/// callers compare against `esc` to treat every key after it (the null key,
/// lock and media keys) as one group.
enum class KeyCode : std::uint8_t {
    backspace,
    enter,
    left,
    right,
    up,
    down,
    home,
    end,
    page_up,
    page_down,
    tab,
    back_tab,
    delete_,
    insert,
    function,   ///< F1, F2, …: the number is in `KeyEvent::function`
    character,  ///< a character key: the code point is in `KeyEvent::ch`
    esc,
    null,
    caps_lock,
    scroll_lock,
    num_lock,
    print_screen,
    pause,
    menu,
    keypad_begin,
    media,
};

/// Modifier keys held with a key or a mouse event, as a bit set (apart from the
/// text styles' `Modifier`, which shares the namespace).
enum class KeyModifier : std::uint8_t { none = 0, shift = 1, alt = 2, control = 4 };

constexpr KeyModifier operator|(KeyModifier a, KeyModifier b) {
    return static_cast<KeyModifier>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr KeyModifier operator&(KeyModifier a, KeyModifier b) {
    return static_cast<KeyModifier>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr KeyModifier& operator|=(KeyModifier& a, KeyModifier b) { return a = a | b; }
constexpr bool has(KeyModifier set, KeyModifier m) { return (set & m) != KeyModifier::none; }

/// Terminals without an extended keyboard protocol report presses only.
enum class KeyKind : std::uint8_t { press, repeat, release };

struct KeyEvent {
    KeyCode code = KeyCode::null;
    KeyModifier modifiers = KeyModifier::none;
    KeyKind kind = KeyKind::press;
    char32_t ch = 0;            ///< for `KeyCode::character`
    std::uint8_t function = 0;  ///< for `KeyCode::function`, 1-based

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

enum class MouseButton : std::uint8_t { left, middle, right, other };

enum class MouseKind : std::uint8_t { press, release, drag, move, wheel_up, wheel_down, wheel_left, wheel_right };

struct MouseEvent {
    MouseKind kind = MouseKind::press;
    MouseButton button = MouseButton::left;  ///< for press, release and drag
    std::uint16_t column = 0;                ///< 0-based
    std::uint16_t row = 0;                   ///< 0-based
    KeyModifier modifiers = KeyModifier::none;

    friend bool operator==(const MouseEvent&, const MouseEvent&) = default;
};

/// Text the terminal delivered as one bracketed paste, always valid UTF-8.
struct PasteEvent {
    std::string text;
    friend bool operator==(const PasteEvent&, const PasteEvent&) = default;
};

struct ResizeEvent {
    std::uint16_t columns = 0;
    std::uint16_t rows = 0;
    friend bool operator==(const ResizeEvent&, const ResizeEvent&) = default;
};

struct FocusEvent {
    bool gained = false;
    friend bool operator==(const FocusEvent&, const FocusEvent&) = default;
};

using Event = std::variant<KeyEvent, MouseEvent, PasteEvent, ResizeEvent, FocusEvent>;

/// A short, stable text of an event ("Ctrl+Up", "Alt+'y'", "Press(Left) 3,4",
/// "Paste(5)"), for logs, tests and the terminal probe.
std::string describe(const Event& event);

}  // namespace tessarin::term

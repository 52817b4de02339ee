/*
 * Turns an input event into readable text. describe picks the Describer overload for the event's
 * type; keys and mouse events go on to their own functions, which start with the shared modifier
 * prefix. Typed characters and pasted text pass through append_visible, so their control bytes
 * show up as escapes.
 */
#include "term/event.hpp"

#include <array>
#include <string_view>

#include "platform/utf8_text.hpp"

namespace tessarin::term {
namespace {

// Indexed by the numeric value of KeyCode, so the order must follow that enum. describe_key spells
// characters and function keys itself, without a lookup here.
constexpr std::array<std::string_view, 26> kKeyNames = {
    "Backspace", "Enter",      "Left",    "Right",       "Up",     "Down", "Home",        "End",  "PageUp",
    "PageDown",  "Tab",        "BackTab", "Delete",      "Insert", "F",    "Char",        "Esc",  "Null",
    "CapsLock",  "ScrollLock", "NumLock", "PrintScreen", "Pause",  "Menu", "KeypadBegin", "Media"};

// Indexed by the numeric value of the mouse button, so the order matters here too.
constexpr std::array<std::string_view, 4> kButtonNames = {"Left", "Middle", "Right", "Other"};

// The order is fixed whatever was pressed first: control with shift gives "Ctrl+Shift+".
std::string modifier_prefix(KeyModifier m) {
    std::string out;
    if (has(m, KeyModifier::control)) out += "Ctrl+";
    if (has(m, KeyModifier::alt)) out += "Alt+";
    if (has(m, KeyModifier::shift)) out += "Shift+";
    return out;
}

/// Printable ASCII as it is; everything else as \xHH, so that the text shows
/// what came in and never drives the terminal it is printed on.
void append_visible(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : bytes) {
        // Without the cast a byte from 0x80 up is negative where char is signed, and the shift
        // below would index outside kHex.
        const auto b = static_cast<unsigned char>(c);
        // Backslash and double quote are escaped too, so a backslash in the output always starts
        // an escape and a quote cannot seem to end a paste early. The bytes C3 A9 give `\xc3\xa9`.
        if (b >= 0x20 && b < 0x7F && b != '\\' && b != '"') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
}

std::string describe_key(const KeyEvent& key) {
    std::string out = modifier_prefix(key.modifiers);
    if (key.code == KeyCode::character) {
        std::string utf8;
        platform::append_utf8(utf8, key.ch);
        out += '\'';
        append_visible(out, utf8);
        out += '\'';
    } else if (key.code == KeyCode::function) {
        out += "F" + std::to_string(key.function);
    } else {
        out += kKeyNames[static_cast<std::size_t>(key.code)];
    }
    if (key.kind == KeyKind::repeat) out += " (repeat)";
    if (key.kind == KeyKind::release) out += " (release)";
    return out;
}

std::string describe_mouse(const MouseEvent& mouse) {
    std::string out = modifier_prefix(mouse.modifiers);
    // Looked up for every kind, so even a move or wheel event must carry a button value within the
    // table.
    const auto button = std::string(kButtonNames[static_cast<std::size_t>(mouse.button)]);
    switch (mouse.kind) {
        case MouseKind::press:
            out += "Press(" + button + ")";
            break;
        case MouseKind::release:
            out += "Release(" + button + ")";
            break;
        case MouseKind::drag:
            out += "Drag(" + button + ")";
            break;
        case MouseKind::move:
            out += "Move";
            break;
        case MouseKind::wheel_up:
            out += "WheelUp";
            break;
        case MouseKind::wheel_down:
            out += "WheelDown";
            break;
        case MouseKind::wheel_left:
            out += "WheelLeft";
            break;
        case MouseKind::wheel_right:
            out += "WheelRight";
            break;
    }
    return out + " " + std::to_string(mouse.column) + "," + std::to_string(mouse.row);
}

// std::visit needs a matching overload for each alternative of Event; one without it does not
// compile.
struct Describer {
    std::string operator()(const KeyEvent& key) const { return describe_key(key); }
    std::string operator()(const MouseEvent& mouse) const { return describe_mouse(mouse); }
    std::string operator()(const PasteEvent& paste) const {
        std::string out = "Paste \"";
        append_visible(out, paste.text);
        return out + "\"";
    }
    std::string operator()(const ResizeEvent& size) const {
        return "Resize " + std::to_string(size.columns) + "x" + std::to_string(size.rows);
    }
    std::string operator()(const FocusEvent& focus) const { return focus.gained ? "FocusGained" : "FocusLost"; }
};

}  // namespace

std::string describe(const Event& event) { return std::visit(Describer{}, event); }

}  // namespace tessarin::term

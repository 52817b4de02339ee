#pragma once

#include <string>
#include <string_view>

namespace tessarin::term {

// Control sequences that more than one writer sends.
inline constexpr std::string_view kCursorOn = "\x1b[?25h";
inline constexpr std::string_view kCursorOff = "\x1b[?25l";

/// OSC 52: asks the terminal to set its clipboard to the text `base64` encodes.
inline std::string clipboard_sequence(std::string_view base64) {
    std::string out = "\x1b]52;c;";
    out += base64;
    out += '\a';
    return out;
}

/// `sequence` wrapped in tmux's pass-through, so tmux hands it to the terminal
/// it runs in: every escape doubled, the whole in DCS tmux; … ST.
inline std::string tmux_passthrough(std::string_view sequence) {
    std::string out = "\x1bPtmux;";
    for (const char c : sequence) {
        if (c == '\x1b') out += '\x1b';
        out += c;
    }
    out += "\x1b\\";
    return out;
}

}  // namespace tessarin::term

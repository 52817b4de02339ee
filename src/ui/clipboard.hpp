#pragma once

// Copying a text to the clipboard, for the workbench: through the terminal
// (OSC 52, which also reaches the user's machine over SSH and through tmux) or
// through the desktop's clipboard program.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.hpp"

namespace tessarin::term {
class Output;
}

namespace tessarin::ui::clipboard {

/// The longest text sent to the terminal, in UTF-8 bytes before encoding.
inline constexpr std::size_t TERMINAL_LIMIT = 74000;

/// The bytes that ask the terminal to set its clipboard to `text`: OSC 52,
/// wrapped in tmux's pass-through when `TMUX` is set and not empty. A text
/// over the limit is refused.
std::expected<std::string, std::string> terminal_request(std::string_view text, const platform::Environment& env);

/// Sends `terminal_request` to `out`. Whether the terminal honoured it
/// cannot be known; the error is the refusal's or the write's.
std::expected<void, std::string> copy_via_terminal(std::string_view text, term::Output& out,
                                                   const platform::Environment& env = platform::environment());

/// One program `copy_via_program` may try: its name and arguments. Every
/// one of this platform reads the text as UTF-8.
struct ClipboardCandidate {
    std::vector<std::string> argv;
    bool operator==(const ClipboardCandidate&) const = default;
};

/// The programs of this desktop, in the order tried: wl-copy under Wayland,
/// then xclip and xsel under X.
std::vector<ClipboardCandidate> candidates(const platform::Environment& env);

/// Hands `text` to each candidate in turn until one takes it and exits 0;
/// every pipe is closed before the next is tried. The error names the last
/// program and what went wrong ("no clipboard program" without any).
std::expected<void, std::string> copy_via_program(std::string_view text,
                                                  const std::vector<ClipboardCandidate>& programs);
std::expected<void, std::string> copy_via_program(std::string_view text);

}  // namespace tessarin::ui::clipboard

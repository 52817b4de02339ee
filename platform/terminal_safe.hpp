#pragma once

// What may reach a terminal of a text that came from outside: the controls
// and bidirectional marks that could change how the terminal shows it go.

#include <string>
#include <string_view>

namespace tessarin::platform {

/// A copy of `text` without the characters that could change how a terminal
/// shows it: C0 controls except tab and line feed, DEL and the C1 controls,
/// and the bidirectional marks, embeddings, overrides and isolates (U+061C,
/// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069). Everything else stays
/// in order. Applied to every text from the service or from stored history
/// before it is printed. Bytes that are not UTF-8 are kept as they are.
std::string terminal_safe(std::string_view text);

/// `text = terminal_safe(text)`, without a second copy when nothing changes.
void terminal_safe_in_place(std::string& text);

/// Whether `terminal_safe(text)` is `text` itself: read without writing anything.
bool is_terminal_safe(std::string_view text) noexcept;

/// Whether `terminal_safe` removes the character `c`.
constexpr bool terminal_safe_removes(char32_t c) noexcept {
    if (c < 0x20) return c != '\t' && c != '\n';
    if (c >= 0x7F && c <= 0x9F) return true;
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace tessarin::platform

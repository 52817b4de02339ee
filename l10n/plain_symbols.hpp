#pragma once
// The catalogue's typographic symbols for a terminal that cannot show them.

#include <string>
#include <string_view>

namespace tessarin::l10n {

/// Whether catalogue texts are rendered with their symbols in ASCII ("…" as
/// "...", "·" as "-"), for a terminal whose locale has no Unicode. Only the
/// catalogue's own text: arguments are rendered as given. Process-wide; off
/// at the start.
void set_ascii_symbols(bool on) noexcept;
bool ascii_symbols() noexcept;

/// Appends `text` with each of those symbols in its ASCII form.
void append_ascii_symbols(std::string& out, std::string_view text);

}  // namespace tessarin::l10n

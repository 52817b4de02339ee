#pragma once

#include <string>
#include <string_view>

namespace tessarin::assist {

/// A copy of `text` without the characters that could change how a terminal
/// shows it: C0 controls except tab and line feed, DEL and the C1 controls,
/// and the bidirectional marks, embeddings, overrides and isolates (U+061C,
/// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069). Everything else stays
/// in order. Applied to every text from the service or from stored history
/// before it is printed. Bytes that are not UTF-8 are kept as they are.
std::string terminal_safe(std::string_view text);

}  // namespace tessarin::assist

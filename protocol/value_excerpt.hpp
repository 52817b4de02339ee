#pragma once

// A value as an error text names it: a value from outside may be megabytes,
// and an error quotes only its start.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessarin::protocol {

/// The most characters of a value that an error text quotes.
inline constexpr std::size_t kQuotedChars = 200;

/// Appends `text` between `quote` marks: for '"' escaped as a JSON string
/// (`write_escaped_str`), for '`' as it is. A text of more than
/// `kQuotedChars` characters gives only its first ones, an ellipsis, and after
/// the closing mark " (the first 200 of N characters)", so that the reader
/// sees that it was cut.
void write_quoted_excerpt(std::string& out, std::string_view text, char quote = '"');

}  // namespace tessarin::protocol

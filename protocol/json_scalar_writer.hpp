#pragma once
// The writers of JSON strings and numbers, which every reader's error texts
// and every tree writer use; they need no value tree.

#include <cstdint>
#include <string>
#include <string_view>

namespace tessarin::protocol {

/// Appends `text` as a JSON string literal: `"` and `\` escaped, the control
/// bytes 08, 09, 0A, 0C, 0D as \b \t \n \f \r, every other byte below 0x20 as
/// \u00xx (lower-case hex). The characters above ASCII that a terminal could
/// act on are escaped as \uxxxx too: the C1 controls U+0080 to U+009F (U+009B reads as CSI on some terminals), U+061C, U+200E, U+200F,
/// U+202A to U+202E and U+2066 to U+2069. So JSON printed on a terminal cannot
/// steer it, and every JSON reader reads the same value. All other bytes,
/// DEL and other non-ASCII included, are written as they are.
void write_escaped_str(std::string& out, std::string_view text);

/// What `write_escaped_str` writes between the quotes. A text cut before an
/// ASCII byte is written the same in two calls as in one.
void write_escaped_chars(std::string& out, std::string_view text);

/// Appends a finite float in the shortest form that reads back the same:
/// without exponent and with at least one fraction digit when 1e-5 <= |v| <
/// 1e16 (2.0, 0.00001), else digits with an exponent (1e16, 1.5e-7). Zero is
/// written 0.0 or -0.0. A value that is not finite is written as null.
void write_f64(std::string& out, double value);

/// The text write_f64 gives, as a string ("NaN", "inf", "-inf" for values
/// that are not finite, as error descriptions show them).
std::string format_f64(double value);

void write_u64(std::string& out, std::uint64_t value);
void write_i64(std::string& out, std::int64_t value);

}  // namespace tessarin::protocol

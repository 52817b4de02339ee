#pragma once

#include <string>
#include <string_view>

#include "protocol/json_scalar_writer.hpp"
#include "protocol/json_value.hpp"

namespace tessarin::protocol {

/// Compact JSON text of a value tree: no white space at all.
void write_json(std::string& out, const JsonValue& value);
std::string to_json_text(const JsonValue& value);

/// Indented JSON text of a value tree: one member or element per line,
/// `indent` once per level, ": " after keys, {} and [] when empty.
void write_json_pretty(std::string& out, const JsonValue& value, std::string_view indent = "  ");
std::string to_json_pretty_text(const JsonValue& value, std::string_view indent = "  ");

}  // namespace tessarin::protocol

#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "protocol/json_error.hpp"

namespace tessarin::protocol {

/// A parsed JSON value. Objects keep their members in the order of the text;
/// numbers are unsigned (non-negative whole), signed (negative whole) or float.
using JsonValue = nlohmann::ordered_json;

class JsonReader;

/// Reads one value at the reader's place into a tree, with the reader's
/// limits: its nesting budget, its UTF-8 check, its errors and positions. A
/// repeated member name keeps its first place and takes the last value.
JsonResult<JsonValue> parse_value(JsonReader& reader);

/// A whole document as bytes (strings checked for UTF-8); only white space
/// may follow the value.
JsonResult<JsonValue> parse_json_text(std::string_view bytes);
/// A whole document already held as a string (not checked for UTF-8).
JsonResult<JsonValue> parse_json_str(std::string_view text);

/// The {found} text of a value: "null", "boolean `true`", "integer `42`",
/// "floating point `2.5`", "string \"...\"", "sequence", "map".
std::string describe_value(const JsonValue& value);

}  // namespace tessarin::protocol

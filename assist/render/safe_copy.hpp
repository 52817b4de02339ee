#pragma once

// The copy of a query answer that the text renderers work on: every text the
// service sent, at any depth, made terminal-safe.

#include "protocol/json_value.hpp"
#include "protocol/response.hpp"

namespace tessarin::assist {

/// A copy of `response` whose every text (results, TeX, rule and method ids,
/// binding names and values, explanations, engine messages, error texts, the
/// link of a notice) has passed through `terminal_safe`; enumerations,
/// numbers and flags are unchanged. Made through the response's JSON form;
/// when that does not read back, the record's texts are cleaned directly, so
/// the copy is clean on every path. Never fails.
protocol::QueryResponse terminal_safe_response(const protocol::QueryResponse& response);

/// Makes every string and every member name of `value` terminal-safe, in
/// place. Members whose names become equal keep the first of them.
void terminal_safe_value(protocol::JsonValue& value);

}  // namespace tessarin::assist

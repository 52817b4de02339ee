#pragma once

// The copy of a query answer that the text renderers work on: every text the
// service sent, at any depth, made terminal-safe.

#include "protocol/json_value.hpp"
#include "protocol/response.hpp"

namespace tessarin::assist {

/// Passes every text of `response` (results, TeX, rule and method ids,
/// binding names and values, explanations, engine messages, error texts, the
/// link of a notice) through `terminal_safe`, in place; enumerations, numbers
/// and flags are unchanged. Binding names that become equal keep the first in
/// byte order. Never fails.
void make_terminal_safe(protocol::QueryResponse& response);

/// A copy of `response` cleaned as `make_terminal_safe` does.
protocol::QueryResponse terminal_safe_response(const protocol::QueryResponse& response);

/// Makes every string and every member name of `value` terminal-safe, in
/// place. Members whose names become equal keep the first of them.
void terminal_safe_value(protocol::JsonValue& value);

}  // namespace tessarin::assist

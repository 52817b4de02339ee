#pragma once

// The copy of a query answer that the text renderers work on: every text the
// service sent, at any depth, made terminal-safe, and the credential of the
// request masked wherever the service repeats it.

#include "protocol/error.hpp"
#include "protocol/json_text.hpp"
#include "protocol/json_value.hpp"
#include "protocol/response.hpp"

namespace tessarin::platform {
class SecretMask;
}

namespace tessarin::protocol {

/// Passes every text of `response` (results, TeX, rule and method ids,
/// binding names and values, explanations, engine messages, error texts, the
/// link of a notice) through `terminal_safe`, in place; enumerations, numbers
/// and flags are unchanged. Binding names that become equal keep the first in
/// byte order. A `secret` that is not empty (the token the request carried) is
/// masked in each of those texts first (`mask_secret`, before the cleaning,
/// so one split by an escape sequence is found whole). Never fails.
void make_terminal_safe(QueryResponse& response, std::string_view secret = {});

/// One element of a response's lists cleaned as `make_terminal_safe` cleans
/// those of a response.
void make_terminal_safe(Step& step, std::string_view secret = {});
void make_terminal_safe(Rendered& rendered, std::string_view secret = {});
void make_terminal_safe(Alternative& alternative, std::string_view secret = {});
void make_terminal_safe(MethodRef& method, std::string_view secret = {});
void make_terminal_safe(EngineMessage& message, std::string_view secret = {});

/// The same with the secret's search built once, for the elements of a long
/// list cleaned one at a time.
void make_terminal_safe(Step& step, const platform::SecretMask& mask);
void make_terminal_safe(Rendered& rendered, const platform::SecretMask& mask);
void make_terminal_safe(Alternative& alternative, const platform::SecretMask& mask);
void make_terminal_safe(MethodRef& method, const platform::SecretMask& mask);
void make_terminal_safe(EngineMessage& message, const platform::SecretMask& mask);

/// One text cleaned as `make_terminal_safe` cleans each text.
std::string terminal_safe_text(std::string_view text, std::string_view secret = {});
std::string terminal_safe_text(std::string_view text, const platform::SecretMask& mask);

/// One text masked as `mask_secret_value` masks each string.
std::string mask_secret_text(std::string_view text, std::string_view secret);

/// A copy of `response` cleaned as `make_terminal_safe` does.
QueryResponse terminal_safe_response(const QueryResponse& response, std::string_view secret = {});

/// Makes every string and every member name of `value` terminal-safe, in
/// place, and masks a `secret` that is not empty in each of them. Members
/// whose names become equal keep the first of them.
void terminal_safe_value(JsonValue& value, std::string_view secret = {});
/// The same for a value held as its text, without a tree of it.
void terminal_safe_value(JsonText& value, std::string_view secret = {});

/// Masks a `secret` that is not empty in every string and every member name
/// of `value`, in place, and changes nothing else: the JSON a command prints
/// as the service sent it. Members whose names become equal keep the first.
void mask_secret_value(JsonValue& value, std::string_view secret);
/// The same for a value held as its text.
void mask_secret_value(JsonText& value, std::string_view secret);

/// Masks a `secret` that is not empty in every text of the record, in place,
/// and changes nothing else (`mask_secret`): the texts as the service sent
/// them but for the secret, for JSON output, and ready to be cleaned for text.
void mask_secret_texts(QueryResponse& response, std::string_view secret);
/// The same with the secret's search built once, for many records.
void mask_secret_texts(QueryResponse& response, const platform::SecretMask& mask);
void mask_secret_texts(UsageNotice& notice, std::string_view secret);
/// Its message, hint and every string and member name of its details.
void mask_secret_texts(ApiError& error, std::string_view secret);
void mask_secret_texts(ApiError& error, const platform::SecretMask& mask);

}  // namespace tessarin::protocol

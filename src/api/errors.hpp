#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/url.hpp"
#include "protocol/error.hpp"
#include "protocol/json_error.hpp"
#include "src/api/client.hpp"
#include "src/api/response.hpp"
#include "src/api/transport.hpp"
#include "src/base/error.hpp"

namespace tessarin::api {

/// "errors-not-logged-in" with its hint; `unauthenticated`, exit code 3.
CliError not_logged_in_error();

/// A token the request procedure may send: 1 to 512 bytes, each 33..126.
bool token_well_formed(std::string_view token) noexcept;

/// Whether the URL's host is this machine: "localhost", a name under
/// ".localhost", 127.x.y.z or ::1.
bool is_loopback_host(const platform::Url& url);

/// Refuses a base URL that would carry a credential over plain http to a
/// host other than this machine, unless TESSARIN_ALLOW_HTTP is exactly "1".
std::expected<void, CliError> check_plain_http(std::string_view base);

/// The error of an exchange that gave no usable answer; the hint says
/// whether the request was, may have been, or was not sent, and for a
/// `charged` call that the query may have been charged.
CliError transport_error(std::string_view base, Method method, bool charged, const TransportFailure& failure,
                         std::uint64_t timeout_seconds);

/// "errors-bad-response" {path, error} for a 2xx answer that does not read.
CliError bad_response_error(std::string_view path, const protocol::JsonError& error, bool was_json);

/// Whether a token went with the request, and from where; its text, when
/// known, is masked in the service's words before they are cleaned and in a
/// page's text before the text is cut.
struct SentCredential {
    bool sent = false;
    std::optional<CredentialSource> source;
    std::string_view token;
};

/// The one conversion of a service error into the program's error, with an
/// optional replacement message and hint.
CliError error_from_api(protocol::ApiError error, std::optional<Text> message, std::optional<Text> hint);

/// The error of an answer outside 2xx, the token masked where the service's
/// words are cleaned or cut (after that it could no longer be seen whole).
CliError describe_http_error(const ResponseHeaders& headers, std::string_view body, const SentCredential& sent);

/// Every text of the error (message, hint, the strings and member names of
/// its details) made terminal-safe, and then `token`, when not empty, masked
/// in each (`platform::mask_secret`). For every error of an exchange that
/// carried a token, whatever the answer was.
CliError mask_credential(CliError error, std::string_view token);

/// The error of an answer outside 2xx; a token that was sent is masked
/// wherever the service's words repeat it (`mask_credential`).
CliError error_from_status(std::optional<CredentialSource> source, std::optional<std::string_view> token,
                           const ResponseHeaders& headers, std::string_view body);

/// Sets `key` in the error's details (made an object when absent; details of
/// another kind are left alone).
void insert_error_detail(protocol::ApiError& error, std::string_view key, const protocol::AnyValue& value);

/// Every non-overlapping occurrence of `find`, left to right, replaced.
std::string replace_all(std::string_view text, std::string_view find, std::string_view replacement);

}  // namespace tessarin::api

namespace tessarin::auth {

/// "errors-token-malformed" {from} for a token from a source, or
/// "errors-token-malformed-pasted"; `unauthenticated`, exit code 3.
CliError malformed_token_error(std::optional<api::CredentialSource> source);

}  // namespace tessarin::auth

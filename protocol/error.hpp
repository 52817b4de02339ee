#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/any_value.hpp"
#include "protocol/enum.hpp"
#include "protocol/json_text.hpp"

namespace tessarin::protocol {

/// The service's stable machine-readable error codes: 24 codes, then
/// `unknown` for every code name this client does not know.
enum class ErrorCode : std::uint8_t {
    syntax_error,
    invalid_request,
    payload_too_large,
    unauthenticated,
    forbidden,
    captcha_required,
    key_expired,
    insufficient_credits,
    key_limit_reached,
    effort_not_allowed,
    upgrade_required,
    rate_limited,
    concurrency_limited,
    overloaded,
    billing_unavailable,
    upstream_unavailable,
    upstream_timeout,
    not_found,
    conflict,
    authorization_pending,
    slow_down,
    access_denied,
    expired_token,
    internal,
    unknown,
};

template <>
struct Enum<ErrorCode> : EnumTraits<ErrorCode, Enum<ErrorCode>> {
    static constexpr ErrorCode catch_all = ErrorCode::unknown;
    static constexpr std::string_view schema_name = "ErrorCode";
    static constexpr std::string_view description = "Stable machine-readable error codes.";
    static constexpr std::array<EnumEntry<ErrorCode>, 25> names{{
        {ErrorCode::syntax_error, "syntax_error",
         "`details.diagnostics` holds [`crate::Diagnostic`]s. Nothing was charged."},
        {ErrorCode::invalid_request, "invalid_request"},
        {ErrorCode::payload_too_large, "payload_too_large"},
        {ErrorCode::unauthenticated, "unauthenticated"},
        {ErrorCode::forbidden, "forbidden"},
        {ErrorCode::captcha_required, "captcha_required",
         "The request needs a fresh pass from `POST /v1/captcha` (the engine, anonymous or on the\n"
         "Free plan, from the web). Nothing was charged."},
        {ErrorCode::key_expired, "key_expired",
         "The API key or CLI token is past its `expires_at`. Create a new key or run `tessarin login`."},
        {ErrorCode::insufficient_credits, "insufficient_credits"},
        {ErrorCode::key_limit_reached, "key_limit_reached",
         "The API key has spent its `credit_limit`. `details` holds `limit` and `spent`, in\n"
         "credits. Nothing was charged."},
        {ErrorCode::effort_not_allowed, "effort_not_allowed"},
        {ErrorCode::upgrade_required, "upgrade_required"},
        {ErrorCode::rate_limited, "rate_limited"},
        {ErrorCode::concurrency_limited, "concurrency_limited"},
        {ErrorCode::overloaded, "overloaded"},
        {ErrorCode::billing_unavailable, "billing_unavailable",
         "Billing is not set up on this server, or the product is not on sale. Not a\n"
         "temporary overload: retrying does not help until the operator configures it."},
        {ErrorCode::upstream_unavailable, "upstream_unavailable",
         "The API, or the identity service behind it, is down or not reachable. Only the edge\n"
         "answers it (with a `503` or a `502`), never\nthe API itself. Retry later."},
        {ErrorCode::upstream_timeout, "upstream_timeout",
         "The API, or the identity service behind it, took too long to answer. Only the edge\n"
         "answers it (`504`), never the API itself. The request may still have run and been charged:\n"
         "check the usage before repeating a costly one."},
        {ErrorCode::not_found, "not_found"},
        {ErrorCode::conflict, "conflict"},
        {ErrorCode::authorization_pending, "authorization_pending",
         "Device login: the user has not approved the code yet."},
        {ErrorCode::slow_down, "slow_down", "Device login: poll more slowly."},
        {ErrorCode::access_denied, "access_denied", "Device login: the user denied the request."},
        {ErrorCode::expired_token, "expired_token", "Device login: the code expired; start again."},
        {ErrorCode::internal, "internal"},
        {ErrorCode::unknown, "unknown"},
    }};
};

/// The service's error form; the client also uses it for its own errors.
struct ApiError {
    ErrorCode code = ErrorCode::unknown;
    /// For people.
    std::string message{};
    /// What to do next, for a person or an agent.
    std::optional<std::string> hint{};
    /// Code-dependent data, kept as written: it may be large and is mostly
    /// passed on. A JSON null counts as absent, so readers leave this empty
    /// rather than holding a null.
    std::optional<JsonText> details{};

    bool operator==(const ApiError&) const = default;
};

/// The whole body of a refusal or failure: {"error": ApiError}.
struct ErrorBody {
    ApiError error{};

    bool operator==(const ErrorBody&) const = default;
};

}  // namespace tessarin::protocol

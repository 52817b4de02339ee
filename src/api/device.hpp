#pragma once
// The two requests of a sign-in in the browser: the codes to show, then the
// polls that end with the access token once the person approves.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <asio/awaitable.hpp>

#include "protocol/codec_record.hpp"
#include "src/api/client.hpp"
#include "src/base/error.hpp"

namespace tessarin::api {

/// The body of POST /v1/auth/device.
struct DeviceAuthorizationRequest {
    /// The sign-in's name in the person's account; absent: no member.
    std::optional<std::string> client_name;

    static constexpr std::string_view json_name = "DeviceAuthorizationRequest";
    static constexpr auto json_fields() {
        namespace codec = protocol::codec;
        return std::tuple{codec::field("client_name", &DeviceAuthorizationRequest::client_name, codec::optional)};
    }
};

/// The body of POST /v1/auth/device/token.
struct DeviceTokenRequest {
    std::string device_code;

    static constexpr std::string_view json_name = "DeviceTokenRequest";
    static constexpr auto json_fields() {
        namespace codec = protocol::codec;
        return std::tuple{codec::field("device_code", &DeviceTokenRequest::device_code)};
    }
};

/// The answer of POST /v1/auth/device; every member required.
struct DeviceAuthorization {
    std::string device_code;
    std::string user_code;
    std::string verification_uri;
    std::string verification_uri_complete;
    /// Seconds the two codes stay valid.
    std::uint32_t expires_in = 0;
    /// The shortest wait between two polls, in seconds.
    std::uint32_t interval = 0;

    static constexpr std::string_view json_name = "DeviceAuthorization";
    static constexpr auto json_fields() {
        namespace codec = protocol::codec;
        using R = DeviceAuthorization;
        return std::tuple{
            codec::field("device_code", &R::device_code),
            codec::field("user_code", &R::user_code),
            codec::field("verification_uri", &R::verification_uri),
            codec::field("verification_uri_complete", &R::verification_uri_complete),
            codec::field("expires_in", &R::expires_in),
            codec::field("interval", &R::interval),
        };
    }
};

/// The answer of an approved poll. The token's text is wiped when the record
/// is dropped.
struct DeviceToken {
    std::string access_token;
    std::string token_type;
    std::optional<std::string> email;

    DeviceToken() = default;
    DeviceToken(DeviceToken&& other) noexcept;
    DeviceToken& operator=(DeviceToken&& other) noexcept;
    DeviceToken(const DeviceToken&) = delete;
    DeviceToken& operator=(const DeviceToken&) = delete;
    ~DeviceToken();

    /// Hands the token over; the record keeps none.
    Secret take_token() noexcept;

    static constexpr std::string_view json_name = "DeviceToken";
    static constexpr auto json_fields() {
        namespace codec = protocol::codec;
        using R = DeviceToken;
        return std::tuple{
            codec::field("access_token", &R::access_token),
            codec::field("token_type", &R::token_type),
            codec::field("email", &R::email, codec::optional),
        };
    }
};

/// POST /v1/auth/device: sent without a credential, never repeated.
asio::awaitable<std::expected<DeviceAuthorization, CliError>> device_authorization(
    const ApiClient& client, const DeviceAuthorizationRequest& request);

/// POST /v1/auth/device/token: one poll, sent without a credential, never
/// repeated. A poll that is not approved (yet) is an error with the service's
/// code (`authorization_pending`, `slow_down`, `access_denied`, `expired_token`).
asio::awaitable<std::expected<DeviceToken, CliError>> device_token(const ApiClient& client,
                                                                   const DeviceTokenRequest& request);

/// POST /v1/auth/logout: ends the sign-in whose token the client carries;
/// sent once.
asio::awaitable<std::expected<void, CliError>> logout(const ApiClient& client);

}  // namespace tessarin::api

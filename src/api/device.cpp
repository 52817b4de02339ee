/*
 * Sends the POST requests that start a browser sign-in, poll for its token and end it, turning
 * failures into a `CliError`. `device_authorization` comes first, since its answer carries the
 * `device_code` that `device_token` then sends. Both build their request with `device_call` and
 * decode the body with `read_answer`. The token leaves the polled record through `take_token`, and
 * a record that still holds one wipes it on destruction.
 */
#include "src/api/device.hpp"

#include <string.h>

#include "protocol/codec.hpp"
#include "protocol/codec_writer.hpp"
#include "src/api/errors.hpp"
#include "src/api/secret.hpp"
#include "src/api/send.hpp"

namespace tessarin::api {

namespace {

/// Wipes a body that may hold the token, however the reading ends.
struct WipedBody {
    std::string text;
    ~WipedBody() { wipe_text(text); }
};

SendRequest device_call(std::string path, std::string body) {
    SendRequest call;
    call.method = Method::post;
    call.path = std::move(path);
    call.body = std::move(body);
    call.anonymous = true;
    call.signs_in = true;
    call.retry = false;
    return call;
}

/// The 2xx body read straight from its bytes as the record.
template <class T>
std::expected<T, CliError> read_answer(std::string_view path, std::string_view body, bool is_json) {
    // The body is parsed a second time only when this read fails and `is_json` holds: `[]` then
    // counts as JSON of another shape, a cut-off `{"a":` does not.
    auto record = protocol::codec::read_from_text<T>(body);
    if (!record) {
        // Well-formed JSON of another shape hints at an older client; anything else does not.
        const bool was_json = is_json && protocol::parse_json_text(body).has_value();
        return std::unexpected(bad_response_error(path, record.error(), was_json));
    }
    // The move is required, since `DeviceToken` cannot be copied.
    return std::move(*record);
}

}  // namespace

DeviceToken::DeviceToken(DeviceToken&& other) noexcept
    : access_token(std::move(other.access_token)),
      token_type(std::move(other.token_type)),
      email(std::move(other.email)) {
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    other.access_token.clear();
}

DeviceToken& DeviceToken::operator=(DeviceToken&& other) noexcept {
    if (this != &other) {
        // Wiped before the assignment, which may free or reuse the buffer with the old token still
        // in it. Without the self-check above, this would erase the object's own token.
        wipe_text(access_token);
        access_token = std::move(other.access_token);
        other.access_token.clear();
        token_type = std::move(other.token_type);
        email = std::move(other.email);
    }
    return *this;
}

DeviceToken::~DeviceToken() { wipe_text(access_token); }

// A second call yields a `Secret` made from an empty string; `token_type` and `email` stay in the
// record.
Secret DeviceToken::take_token() noexcept {
    Secret taken(std::move(access_token));
    access_token.clear();
    return taken;
}

asio::awaitable<std::expected<DeviceAuthorization, CliError>> device_authorization(
    const ApiClient& client, const DeviceAuthorizationRequest& request) {
    constexpr std::string_view path = "/v1/auth/device";
    auto answer = co_await send(client, device_call(std::string(path), protocol::codec::write_to_text(request)));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return read_answer<DeviceAuthorization>(path, answer->body, answer->is_json);
}

asio::awaitable<std::expected<DeviceToken, CliError>> device_token(const ApiClient& client,
                                                                   const DeviceTokenRequest& request) {
    constexpr std::string_view path = "/v1/auth/device/token";
    auto answer = co_await send(client, device_call(std::string(path), protocol::codec::write_to_text(request)));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // Lives until the result has been built from `body.text`, and is wiped only then.
    const WipedBody body{std::move(answer->body)};
    co_return read_answer<DeviceToken>(path, body.text, answer->is_json);
}

asio::awaitable<std::expected<void, CliError>> logout(const ApiClient& client) {
    SendRequest call;
    call.method = Method::post;
    call.path = "/v1/auth/logout";
    // `anonymous` is left unset, because the service must see the token it is to end.
    auto done = co_await send(client, std::move(call));
    if (!done) co_return std::unexpected(std::move(done.error()));
    co_return std::expected<void, CliError>{};
}

}  // namespace tessarin::api

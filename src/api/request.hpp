#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/effort.hpp"
#include "src/api/transport.hpp"

namespace tessarin::api {

/// Receives the body of a streamed answer in the pieces it arrives in.
using StreamPieces = std::function<void(std::string_view piece)>;

/// "tessarin-cli/" and the program's version: the client header and the
/// user agent.
std::string client_identification();

/// A request under construction: sound, or failed with the first error met
/// while it was built. The error surfaces only when the request is sent, as
/// a failed exchange. Every step leaves a failed request as it is.
struct Request {
    std::expected<HttpRequest, std::string> state;

    bool failed() const noexcept { return !state.has_value(); }
};

/// Starts a request; a URL that is not absolute or has no host fails it.
Request new_request(Method method, std::string url);
/// The time-out of this one request, covering its whole exchange.
Request with_timeout(Request request, std::chrono::milliseconds timeout);
/// Appends `x-tessarin-client` with `text`.
Request with_client_header(Request request, std::string_view text);
/// Appends `authorization: Bearer <token>`, marked sensitive.
Request with_bearer(Request request, std::string_view token);
/// Makes `json` the body, adding `content-type: application/json` unless the
/// request already names a content type.
Request with_json_body(Request request, std::string json);
/// Appends `accept: text/event-stream` (the ask's answer is an event stream).
Request accept_event_stream(Request request);

/// A picture attached to a question; `data` is its Base64 text.
struct AskImage {
    std::string media_type;  ///< "image/jpeg", "image/png" or "image/webp"
    std::string data;
};

/// The body of POST /v1/ask, members in wire order; its field table is in
/// src/api/ask_request_codec.hpp.
struct AskRequest {
    std::string text;
    std::optional<AskImage> image;
    std::optional<protocol::EffortChoice> effort;
    std::optional<bool> improve;
};

/// Whether a header value may be sent: no control byte other than tab.
bool valid_header_value(std::string_view value) noexcept;

}  // namespace tessarin::api

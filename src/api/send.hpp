#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "protocol/json_value.hpp"
#include "src/api/client.hpp"
#include "src/api/request.hpp"
#include "src/api/transport.hpp"
#include "src/base/error.hpp"

namespace tessarin::api {

/// The time-out of a call that names none: an exchange that does no work
/// worth waiting for.
inline constexpr std::chrono::seconds kOrdinaryTimeout{15};

/// One call of the request procedure, with the facts of its endpoint.
struct SendRequest {
    Method method = Method::get;
    /// Begins with "/", any query string included; appended to the base URL as it is.
    std::string path;
    /// The body, already written as compact JSON.
    std::optional<std::string> body;
    /// No credential is looked at or sent.
    bool anonymous = false;
    /// Failed exchanges and 502 to 504 answers may be repeated (every GET).
    bool retry = false;
    /// The caller waits on this call alone (see `HttpRequest::caller_waits`).
    bool caller_waits = false;
    /// Raised to stop the exchange in progress.
    CancelFlag cancel;
    /// The answer is asked for as an event stream (`accept: text/event-stream`).
    bool event_stream = false;
    /// How long the exchange may take when the run sets no time-out of its own.
    std::chrono::seconds timeout = kOrdinaryTimeout;
    /// The call may be charged (a query, a step check, an ask): a failure
    /// after it went out tells to check the usage before repeating it.
    bool charged = false;
    /// Anonymous, yet kept to the plain-http rule like a call with a
    /// credential: the sign-in calls, whose answer is one.
    bool signs_in = false;
};

/// A 2xx answer: its body (at most 16 MiB) and whether its content type
/// named JSON.
struct UntypedAnswer {
    std::string body;
    bool is_json = false;
};

/// The one request procedure for the service's JSON API: credential checks,
/// the plain-http rule, the time-out, retries of failed exchanges and gateway
/// errors where `retry` allows (at most 2, after 250 ms and 500 ms), waits on
/// 429 answers within the client's wait budget (Retry-After, else 2 s then
/// 4 s, at most 2), the body cap, and every failure as a `CliError`, the
/// client's token masked in the service's words whether or not it was sent.
asio::awaitable<std::expected<UntypedAnswer, CliError>> send(const ApiClient& client, SendRequest request);

/// The request procedure of `send` for an answer read as it arrives: the
/// same checks, headers, time-out and errors (an answer outside 2xx read
/// whole under the body cap), sent once, without waits on 429. A 2xx body
/// goes to `pieces` until it ends, at most 16 MiB of it, a piece at a time
/// on the transfer's thread (never two at once); raising the call's
/// `cancel` stops the exchange, between pieces too.
asio::awaitable<std::expected<void, CliError>> stream(const ApiClient& client, SendRequest request,
                                                      const StreamPieces& pieces);

/// `send`, then the 2xx body read as one JSON value (`parse_answer`).
/// The callers decode the value themselves.
asio::awaitable<std::expected<protocol::JsonValue, CliError>> get_json(const ApiClient& client, SendRequest request);

/// A 2xx body of `path` read as one JSON value, whatever the content type
/// says (a repeated member keeps its first place and its last value), with
/// the client's token masked in every string and member name
/// (`protocol::mask_secret_value`); a body that is not JSON gives
/// "errors-bad-response" with the not-JSON hint.
std::expected<protocol::JsonValue, CliError> parse_answer(const ApiClient& client, std::string_view path,
                                                          std::string_view body);

/// The error of `parse_answer` for a body that fails to parse with `error`.
CliError unparsable_answer(const ApiClient& client, std::string_view path, const protocol::JsonError& error);

}  // namespace tessarin::api

/*
 * Runs API calls from check to result. Both send and stream first pass prepare, which settles
 * credential, URL and time-out, and build the request with attempt. The first loops, collecting
 * each answer whole and deciding whether to repeat, wait or give up; the second sends once and
 * hands a 2xx body to the caller piece by piece. Answers outside 2xx become errors with the
 * client's token masked, and get_json adds parsing with the same masking. The client is used by
 * reference across suspensions, so it must outlive each call.
 */
#include "src/api/send.hpp"

#include <exception>
#include <optional>

#include <fmt/format.h>

#include "protocol/error.hpp"
#include "protocol/safe_copy.hpp"
#include "src/api/errors.hpp"
#include "src/api/log.hpp"
#include "src/api/request.hpp"
#include "src/api/response.hpp"
#include "src/api/stream.hpp"
#include "src/base/machine_limit.hpp"
#include "l10n/render.hpp"

namespace tessarin::api {

using protocol::ErrorCode;

namespace {

// Retries and waits are counted apart, so one call can go out at most 1 + 2 + 2 = 5 times.
constexpr int kMaxRetries = 2;
constexpr int kMaxWaits = 2;

std::chrono::milliseconds saturating_ms(std::chrono::seconds seconds) noexcept {
    // Beyond this many seconds the multiplication by 1000 would overflow, so the result stays at
    // the largest value instead.
    constexpr auto limit = std::chrono::milliseconds::max().count() / 1000;
    return seconds.count() >= limit ? std::chrono::milliseconds::max()
                                    : std::chrono::duration_cast<std::chrono::milliseconds>(seconds);
}

std::string wait_reason(ErrorCode code) {
    if (code == ErrorCode::rate_limited) return render_text_to_string(Text::message("errors-wait-rate-limited"));
    if (code == ErrorCode::concurrency_limited)
        return render_text_to_string(Text::message("errors-wait-concurrency-limited"));
    // Other codes have no message here; their own name is shown with spaces for underscores.
    std::string words(protocol::Enum<ErrorCode>::name(code));
    std::replace(words.begin(), words.end(), '_', ' ');
    return words;
}

/// A call that has passed the checks, with what every attempt of it is built from.
struct Prepared {
    // The token below is a view into the client's own secret, so no further copy of it is held
    // here, and the client's token must not be replaced while the call runs.
    std::string url;
    std::chrono::seconds timeout{};
    /// The credential that goes with it; none for an anonymous call.
    std::optional<std::string_view> token;

    std::uint64_t timeout_seconds() const noexcept {
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, timeout.count()));
    }
};

/// The credential and plain-http rules, then the call's URL and time-out.
std::expected<Prepared, CliError> prepare(const ApiClient& client, const SendRequest& call) {
    Prepared prepared;
    // The order sets which error is seen: a missing token comes before a malformed one, and both
    // before the plain-http rule.
    if (!call.anonymous) {
        if (!client.token) return std::unexpected(not_logged_in_error());
        if (!token_well_formed(client.token->view()))
            return std::unexpected(auth::malformed_token_error(client.source));
        if (auto allowed = check_plain_http(client.base_url); !allowed)
            return std::unexpected(std::move(allowed.error()));
        prepared.token = client.token->view();
    } else if (call.signs_in) {
        // A sign-in call carries no token, yet is held to the same plain-http rule; other
        // anonymous calls skip it.
        if (auto allowed = check_plain_http(client.base_url); !allowed)
            return std::unexpected(std::move(allowed.error()));
    }
    // The two are joined as they stand, with no slash added or removed between them.
    prepared.url = client.base_url + call.path;
    // A time-out set on the client overrides the one of the call.
    prepared.timeout = client.timeout.value_or(call.timeout);
    return prepared;
}

/// One attempt of the call, built afresh; the failure of one that cannot be built.
std::expected<HttpRequest, TransportFailure> attempt(const Prepared& prepared, const SendRequest& call) {
    // The steps need no checks in between, since a failed request passes through them unchanged;
    // the single test of its state below catches a bad URL or header value.
    Request request = with_timeout(new_request(call.method, prepared.url), saturating_ms(prepared.timeout));
    request = with_client_header(std::move(request), client_identification());
    if (call.event_stream) request = accept_event_stream(std::move(request));
    if (prepared.token) request = with_bearer(std::move(request), *prepared.token);
    // `call` is only read, so the body is still there when a later attempt is built from it.
    if (call.body) request = with_json_body(std::move(request), *call.body);
    if (!request.state) return std::unexpected(invalid_request_failure(std::move(request.state.error())));
    // The rules above have allowed whatever scheme the base URL has.
    request.state->allow_plain_http = true;
    request.state->cancel = call.cancel;
    // A request that may not be repeated is never sent twice by the transport.
    request.state->repeatable = call.retry;
    request.state->caller_waits = call.caller_waits;
    return std::move(*request.state);
}

/// The error of an exchange that failed.
CliError failure_error(const ApiClient& client, const SendRequest& call, const Prepared& prepared,
                       const TransportFailure& failure) {
    // An answer came, only one too large to read: asking again gets the same.
    if (failure.kind == TransportFailure::Kind::head_too_large) return head_too_large_error(client.base_url);
    return transport_error(client.base_url, call.method, call.charged, failure, prepared.timeout_seconds());
}

/// The error of an answer outside 2xx, the client's token masked in it
/// before it is cleaned, whether or not the call sent it: every body that can
/// be shown is masked here.
CliError answer_error(const ApiClient& client, const Prepared& prepared, const ResponseHeaders& headers,
                      std::string_view body) {
    // Records whether the token went out with this call, which is separate from the masking below:
    // that is done either way.
    const SentCredential sent{prepared.token.has_value(), client.source, client.secret()};
    return mask_credential(describe_http_error(headers, body, sent), client.secret());
}

/// The body of a streamed answer outside 2xx, whole, under the body cap.
asio::awaitable<std::expected<std::string, CliError>> read_error_body(StreamedExchange& exchange,
                                                                      const ApiClient& client, const SendRequest& call,
                                                                      const Prepared& prepared) {
    const auto& head = exchange.head();
    // An announced length over the cap is refused before anything is read; the test in the loop
    // covers answers that announce none.
    if (head.content_length && *head.content_length > MAX_BODY_BYTES)
        co_return std::unexpected(too_large_error(client.base_url));
    std::string body;
    while (true) {
        BodyPiece piece = co_await exchange.read_chunk();
        if (auto* bytes = std::get_if<std::string>(&piece.value)) {
            if (body.size() + bytes->size() > MAX_BODY_BYTES)
                co_return std::unexpected(too_large_error(client.base_url));
            body += *bytes;
        } else if (auto* failure = std::get_if<TransportFailure>(&piece.value)) {
            co_return std::unexpected(failure_error(client, call, prepared, *failure));
        } else {
            // Neither bytes nor a failure means the body has ended.
            co_return body;
        }
    }
}

}  // namespace

asio::awaitable<std::expected<UntypedAnswer, CliError>> send(const ApiClient& client, SendRequest call) {
    auto checked = prepare(client, call);
    if (!checked) co_return std::unexpected(std::move(checked.error()));
    const Prepared& prepared = *checked;
    const std::string& url = prepared.url;
    const std::string_view method = method_name(call.method);
    int retries = 0;
    int waits = 0;
    std::uint64_t waited = 0;

    while (true) {
        auto request = attempt(prepared, call);
        const auto sent_at = client.clock->now();
        log_debug(fmt::format("{} {}", method, url));
        // A new collector for each attempt, so no head or bytes of an earlier answer can be taken
        // for this one's.
        BodyCollector answer(*client.clock);
        std::expected<void, TransportFailure> exchanged = std::unexpected(TransportFailure{});
        if (request) {
            // Noted with false before anything is sent and with true only once a head has come, so
            // a charged request that gets no answer is noted with false alone.
            if (call.charged) note_charged_request(false);
            exchanged = co_await client.http->exchange(*request, answer);
            if (call.charged && answer.has_head()) note_charged_request(true);
        } else {
            exchanged = std::unexpected(std::move(request.error()));
        }

        if (!answer.has_head()) {
            // Reading error() here relies on the exchange having failed whenever it delivered no
            // head.
            const TransportFailure& failure = exchanged.error();
            log_debug(fmt::format("{} {} failed: {}", method, url, failure.text()));
            if (call.retry && failure.worth_retrying() && retries < kMaxRetries) {
                ++retries;
                // The pause grows with the count: 250 ms before the first retry, 500 ms before the
                // second.
                co_await client.sleeper->sleep(std::chrono::milliseconds(250) * retries);
                continue;
            }
            co_return std::unexpected(failure_error(client, call, prepared, failure));
        }

        const ResponseHeaders headers = read_response_headers(answer.head(), client.wall_clock());
        const auto elapsed = std::max(answer.head_at() - sent_at, platform::Clock::Duration::zero());
        log_debug(fmt::format("{} {} -> {} {} in {}", method, url, headers.status, reason_phrase(headers.status),
                              format_elapsed(elapsed)));
        // Tested before the exchange's own result: the collector stops the transfer when the cap
        // is passed, and the size must be reported even if that stop comes back as a failure.
        if (answer.too_large()) co_return std::unexpected(too_large_error(client.base_url));
        // The answer began but broke off; unlike a failure without a head, this is not retried.
        if (!exchanged) {
            log_debug(fmt::format("{} {} failed: {}", method, url, exchanged.error().text()));
            co_return std::unexpected(failure_error(client, call, prepared, exchanged.error()));
        }

        if (headers.status >= 200 && headers.status <= 299)
            co_return UntypedAnswer{std::move(answer.body()), headers.is_json};

        CliError error = answer_error(client, prepared, headers, answer.body());
        // Only 502, 503 and 504 are repeated, and never when the body says billing is unavailable.
        // The count is shared with retries after a missing answer, so the two together stay within
        // kMaxRetries.
        if (headers.status >= 502 && headers.status <= 504 && call.retry &&
            error.code() != ErrorCode::billing_unavailable && retries < kMaxRetries) {
            ++retries;
            co_await client.sleeper->sleep(std::chrono::milliseconds(250) * retries);
            continue;
        }
        // Being told to slow down is handled even when call.retry is false; the client's wait
        // budget is what allows it.
        if (headers.status == 429 && waits < kMaxWaits) {
            // Without a usable Retry-After the delays are 2 and then 4 seconds.
            const std::uint64_t wait = headers.retry_after.value_or(2 * static_cast<std::uint64_t>(waits) + 2);
            const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(0, client.wait.count()));
            // The budget covers all waits of the call together. With 5 seconds and no Retry-After,
            // the first wait brings the total to 2 and is taken; the second would bring it to 6,
            // so the error is returned at once instead of after a shortened wait.
            const std::uint64_t total = waited > UINT64_MAX - wait ? UINT64_MAX : waited + wait;
            if (budget != 0 && total <= budget) {
                if (client.on_wait)
                    client.on_wait(render_text_to_string(
                        Text::message("errors-waiting").arg("seconds", wait).arg("reason", wait_reason(error.code()))));
                // The cast cannot overflow: the wait is no larger than the budget, which came from
                // a signed 64-bit count.
                co_await client.sleeper->sleep(std::chrono::seconds(static_cast<std::int64_t>(wait)));
                waited = total;
                ++waits;
                continue;
            }
        }
        co_return std::unexpected(std::move(error));
    }
}

// `pieces` is held by reference and called while the transfer runs, so it must live until the
// returned task has finished.
asio::awaitable<std::expected<void, CliError>> stream(const ApiClient& client, SendRequest call,
                                                      const StreamPieces& pieces) {
    auto checked = prepare(client, call);
    if (!checked) co_return std::unexpected(std::move(checked.error()));
    const Prepared& prepared = *checked;
    log_debug(fmt::format("{} {}", method_name(call.method), prepared.url));
    auto request = attempt(prepared, call);
    if (!request) co_return std::unexpected(failure_error(client, call, prepared, request.error()));
    // Sent once: what streams is charged as it goes.
    request->repeatable = false;

    if (call.charged) note_charged_request(false);
    auto started = co_await StreamedExchange::start(client.http, std::move(*request));
    if (!started) co_return std::unexpected(failure_error(client, call, prepared, started.error()));
    if (call.charged) note_charged_request(true);
    StreamedExchange& exchange = *started;
    const ResponseHeaders headers = read_response_headers(exchange.head(), client.wall_clock());
    if (headers.status < 200 || headers.status > 299) {
        // An error answer is read whole, because its body is needed to describe the error; none of
        // it reaches `pieces`.
        auto body = co_await read_error_body(exchange, client, call, prepared);
        if (!body) co_return std::unexpected(std::move(body.error()));
        co_return std::unexpected(answer_error(client, prepared, headers, *body));
    }

    // The pieces go to `pieces` on the transfer's own thread as they arrive:
    // handing each over to this task would wake it for every one.
    std::uint64_t received = 0;
    std::optional<CliError> refused;
    std::exception_ptr thrown;
    // Runs on the transfer's thread and writes to locals of this coroutine, which reads them only
    // after the loop below has seen the transfer end. Returning false stops the transfer.
    const auto take = [&](std::string_view bytes) {
        if (call.cancel && call.cancel->load()) {
            TransportFailure failure;
            failure.kind = TransportFailure::Kind::cancelled;
            failure.causes = {"request cancelled"};
            refused = failure_error(client, call, prepared, failure);
            return false;
        }
        received = received > UINT64_MAX - bytes.size() ? UINT64_MAX : received + bytes.size();
        // The piece that passes the cap is withheld, but those before it have already been handed
        // over, so a caller may hold part of an answer that ends in an error.
        if (received > MAX_BODY_BYTES) {
            refused = too_large_error(client.base_url);
            return false;
        }
        try {
            pieces(bytes);
        } catch (...) {
            // An exception must not unwind into the transfer's thread; it is kept and thrown again
            // in this task.
            thrown = std::current_exception();
            return false;
        }
        return true;
    };
    std::optional<TransportFailure> failed;
    if (exchange.take_directly([&take](std::string_view bytes) { return take(bytes); })) {
        for (;;) {
            // Waiting for the end also keeps this frame alive, which `take` needs as it refers to
            // locals here.
            BodyPiece end = co_await exchange.read_chunk();
            if (auto* failure = std::get_if<TransportFailure>(&end.value)) failed = std::move(*failure);
            if (!std::holds_alternative<std::string>(end.value)) break;
        }
    }
    // Order matters: a refusal or an exception stops the transfer and may surface as a failure as
    // well, so the cause is reported before its consequence.
    if (thrown) std::rethrow_exception(thrown);
    if (refused) co_return std::unexpected(std::move(*refused));
    if (failed) co_return std::unexpected(failure_error(client, call, prepared, *failed));
    co_return std::expected<void, CliError>{};
}

asio::awaitable<std::expected<protocol::JsonValue, CliError>> get_json(const ApiClient& client, SendRequest request) {
    // Copied because the request is moved into send, while a parse error still needs the path.
    const std::string path = request.path;
    auto answer = co_await send(client, std::move(request));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // Only 2xx bodies get here, and they are parsed whatever their content type says.
    co_return parse_answer(client, path, answer->body);
}

std::expected<protocol::JsonValue, CliError> parse_answer(const ApiClient& client, std::string_view path,
                                                          std::string_view body) {
    auto value = protocol::parse_json_text(body);
    if (!value) return std::unexpected(unparsable_answer(client, path, value.error()));
    // Whatever is shown of an answer is shown from this value or from a
    // record read from it: the token the service repeats is masked once, here.
    protocol::mask_secret_value(*value, client.secret());
    return std::move(*value);
}

CliError unparsable_answer(const ApiClient& client, std::string_view path, const protocol::JsonError& error) {
    // A body that does not parse is never this client's fault of age.
    // The error may quote the answer, and with it a token the service echoed.
    return mask_credential(bad_response_error(path, error, false), client.secret());
}

}  // namespace tessarin::api

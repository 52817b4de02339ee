#include "src/api/send.hpp"

#include <fmt/format.h>

#include "protocol/error.hpp"
#include "protocol/safe_copy.hpp"
#include "src/api/errors.hpp"
#include "src/api/log.hpp"
#include "src/api/request.hpp"
#include "src/api/response.hpp"
#include "l10n/render.hpp"

namespace tessarin::api {

using protocol::ErrorCode;

std::chrono::seconds default_timeout(Method method, std::string_view path) noexcept {
    if (method == Method::post && (path == "/v1/query" || path == "/v1/steps/check")) return std::chrono::seconds(90);
    return std::chrono::seconds(15);
}

namespace {

constexpr int kMaxRetries = 2;
constexpr int kMaxWaits = 2;

std::chrono::milliseconds saturating_ms(std::chrono::seconds seconds) noexcept {
    constexpr auto limit = std::chrono::milliseconds::max().count() / 1000;
    return seconds.count() >= limit ? std::chrono::milliseconds::max()
                                    : std::chrono::duration_cast<std::chrono::milliseconds>(seconds);
}

std::string wait_reason(ErrorCode code) {
    if (code == ErrorCode::rate_limited) return render_text_to_string(Text::message("errors-wait-rate-limited"));
    if (code == ErrorCode::concurrency_limited)
        return render_text_to_string(Text::message("errors-wait-concurrency-limited"));
    std::string words(protocol::Enum<ErrorCode>::name(code));
    std::replace(words.begin(), words.end(), '_', ' ');
    return words;
}

}  // namespace

asio::awaitable<std::expected<UntypedAnswer, CliError>> send(const ApiClient& client, SendRequest call) {
    std::optional<std::string_view> token;
    if (!call.anonymous) {
        if (!client.token) co_return std::unexpected(not_logged_in_error());
        if (!token_well_formed(client.token->view()))
            co_return std::unexpected(auth::malformed_token_error(client.source));
        if (auto allowed = check_plain_http(client.base_url); !allowed)
            co_return std::unexpected(std::move(allowed.error()));
        token = client.token->view();
    } else if (call.path.starts_with("/v1/auth/")) {
        if (auto allowed = check_plain_http(client.base_url); !allowed)
            co_return std::unexpected(std::move(allowed.error()));
    }

    const std::string url = client.base_url + call.path;
    const std::chrono::seconds timeout = client.timeout.value_or(default_timeout(call.method, call.path));
    const auto timeout_seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(0, timeout.count()));
    const std::string_view method = method_name(call.method);
    int retries = 0;
    int waits = 0;
    std::uint64_t waited = 0;

    while (true) {
        // Every attempt is built afresh.
        Request request = with_timeout(new_request(call.method, url), saturating_ms(timeout));
        request = with_client_header(std::move(request), client_identification());
        if (token) request = with_bearer(std::move(request), *token);
        if (call.body) request = with_json_body(std::move(request), *call.body);
        if (request.state) {
            // The rule above has allowed whatever scheme the base URL has.
            request.state->allow_plain_http = true;
            request.state->cancel = call.cancel;
            // A request that may not be repeated is never sent twice by the transport.
            request.state->repeatable = call.retry;
            request.state->caller_waits = call.caller_waits;
        }

        const auto sent_at = client.clock->now();
        log_debug(fmt::format("{} {}", method, url));
        BodyCollector answer(*client.clock);
        std::expected<void, TransportFailure> exchanged;
        if (request.state) {
            exchanged = co_await client.http->exchange(*request.state, answer);
        } else {
            TransportFailure failure;
            failure.kind = TransportFailure::Kind::invalid_request;
            failure.while_connecting = true;
            failure.causes = {"invalid request", request.state.error()};
            exchanged = std::unexpected(std::move(failure));
        }

        if (!answer.has_head()) {
            const TransportFailure& failure = exchanged.error();
            log_debug(fmt::format("{} {} failed: {}", method, url, failure.text()));
            // An answer came, only one too large to read: asking again gets the same.
            if (failure.kind == TransportFailure::Kind::head_too_large)
                co_return std::unexpected(head_too_large_error(client.base_url));
            if (call.retry && !failure.timed_out() && retries < kMaxRetries) {
                ++retries;
                co_await client.sleeper->sleep(std::chrono::milliseconds(250) * retries);
                continue;
            }
            co_return std::unexpected(
                transport_error(client.base_url, call.method, call.path, failure, timeout_seconds));
        }

        const ResponseHeaders headers = read_response_headers(answer.head(), client.wall_clock());
        const auto elapsed = std::max(answer.head_at() - sent_at, platform::Clock::Duration::zero());
        log_debug(fmt::format("{} {} -> {} {} in {}", method, url, headers.status, reason_phrase(headers.status),
                              format_elapsed(elapsed)));
        if (answer.too_large()) co_return std::unexpected(too_large_error(client.base_url));
        if (!exchanged) {
            log_debug(fmt::format("{} {} failed: {}", method, url, exchanged.error().text()));
            co_return std::unexpected(
                transport_error(client.base_url, call.method, call.path, exchanged.error(), timeout_seconds));
        }

        if (headers.status >= 200 && headers.status <= 299)
            co_return UntypedAnswer{std::move(answer.body()), headers.is_json};

        CliError error = error_from_status(client.source, token, headers, answer.body());
        // One sent without the credential masks it too: every body that can be shown is masked here.
        if (!token && !client.secret().empty()) error = mask_credential(std::move(error), client.secret());
        if (headers.status >= 502 && headers.status <= 504 && call.retry &&
            error.code() != ErrorCode::billing_unavailable && retries < kMaxRetries) {
            ++retries;
            co_await client.sleeper->sleep(std::chrono::milliseconds(250) * retries);
            continue;
        }
        if (headers.status == 429 && waits < kMaxWaits) {
            const std::uint64_t wait = headers.retry_after.value_or(2 * static_cast<std::uint64_t>(waits) + 2);
            const auto budget = static_cast<std::uint64_t>(std::max<std::int64_t>(0, client.wait.count()));
            const std::uint64_t total = waited > UINT64_MAX - wait ? UINT64_MAX : waited + wait;
            if (budget != 0 && total <= budget) {
                if (client.on_wait)
                    client.on_wait(render_text_to_string(
                        Text::message("errors-waiting").arg("seconds", wait).arg("reason", wait_reason(error.code()))));
                co_await client.sleeper->sleep(std::chrono::seconds(static_cast<std::int64_t>(wait)));
                waited = total;
                ++waits;
                continue;
            }
        }
        co_return std::unexpected(std::move(error));
    }
}

asio::awaitable<std::expected<protocol::JsonValue, CliError>> get_json(const ApiClient& client, SendRequest request) {
    const std::string path = request.path;
    auto answer = co_await send(client, std::move(request));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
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

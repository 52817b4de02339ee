/*
 * Builds one `SendRequest` per endpoint, awaits the exchange and decodes the JSON answer into a
 * typed record, with failures returned as a `CliError`. Most JSON answers pass through `decode`,
 * which can hand back the parsed value beside the record. Charged calls start from `charged_call`,
 * while the account, key and usage reads set `retry`. `query_answer` is the exception in reading:
 * it tries to index the answer's text first and builds a full value only as a last resort. The
 * functions are coroutines that hold `client` and `request` by reference, so both must outlive the
 * await.
 */
#include "src/api/endpoints.hpp"

#include <fmt/format.h>

#include "protocol/json_copy.hpp"
#include "protocol/query_codec.hpp"
#include "src/api/ask_request_codec.hpp"
#include "src/api/errors.hpp"
#include "src/api/send.hpp"

namespace tessarin::api {

namespace {

/// The error of an answer that is JSON of another shape: the client may be
/// the older side; the error may quote the answer, so the token is masked in it.
CliError bad_answer(const ApiClient& client, std::string_view path, const protocol::JsonError& error) {
    // The `true` states that the answer is well-formed JSON, so this may be called only after the
    // text has parsed.
    return mask_credential(bad_response_error(path, error, true), client.secret());
}

/// Decodes a copy of the value, keeping the value as it came.
template <class T, class Reader>
std::expected<Decoded<T>, CliError> decode(const ApiClient& client, std::string_view path, protocol::JsonValue value,
                                           Reader read, KeepJson keep = KeepJson::yes) {
    // The reader consumes the value itself here, so no copy is made and `json` comes back null.
    if (keep == KeepJson::no) {
        auto record = read(std::move(value));
        if (!record) return std::unexpected(bad_answer(client, path, record.error()));
        return Decoded<T>{std::move(*record), protocol::JsonValue(nullptr)};
    }
    // The reader gets a copy because it takes its argument apart; the untouched original then
    // moves into the result. Both exist at once while the record is read.
    auto record = read(protocol::JsonValue(value));
    if (!record) return std::unexpected(bad_answer(client, path, record.error()));
    return Decoded<T>{std::move(*record), std::move(value)};
}

/// `decode` with the record's own reader.
template <class T>
std::expected<Decoded<T>, CliError> decode(const ApiClient& client, std::string_view path, protocol::JsonValue value) {
    // `keep` stays at its default `yes`, so endpoints using this overload always return the JSON
    // value too.
    return decode<T>(client, path, std::move(value),
                     [](protocol::JsonValue v) { return protocol::codec::read_from_value<T>(std::move(v)); });
}

}  // namespace

CliError query_too_long_error(std::size_t bytes) {
    return CliError::usage(Text::message("errors-query-too-long").arg("bytes", bytes).arg("max", MAX_QUERY_BYTES))
        .with_hint(Text::message("errors-query-too-long-hint"));
}

std::expected<void, CliError> check_query_length(std::string_view query) {
    // The limit is inclusive and counts bytes, not characters: 30720 two-byte characters make
    // 61440 bytes and pass, one more makes 61442 and is refused.
    if (query.size() <= MAX_QUERY_BYTES) return {};
    return std::unexpected(query_too_long_error(query.size()));
}

namespace {

/// A query or a step check may run for a while, and either may be charged.
constexpr std::chrono::seconds kQueryTimeout{90};
/// The whole exchange of an ask, its stream included.
constexpr std::chrono::seconds kAskTimeout{300};

/// A POST of `body` that the service may charge, allowed `timeout`.
SendRequest charged_call(std::string_view path, std::string body, std::chrono::seconds timeout) {
    // `retry` is deliberately not set here, unlike in the read-only calls below: repeating a
    // charged request could charge it twice.
    SendRequest call;
    call.method = Method::post;
    call.path = path;
    call.body = std::move(body);
    call.timeout = timeout;
    call.charged = true;
    return call;
}

SendRequest query_call(const protocol::QueryRequest& request) {
    SendRequest call = charged_call("/v1/query", protocol::codec::write_to_text(request), kQueryTimeout);
    // A query is awaited alone: the command does nothing else meanwhile.
    call.caller_waits = true;
    return call;
}

std::expected<Decoded<protocol::QueryResponse>, CliError> decode_query(const ApiClient& client,
                                                                       protocol::JsonValue value, KeepJson keep) {
    // `QueryResponse` brings its own reader, so the generic codec overload is bypassed, and `keep`
    // is passed on.
    return decode<protocol::QueryResponse>(
        client, "/v1/query", std::move(value),
        [](protocol::JsonValue v) { return protocol::QueryResponse::read_from_value(std::move(v)); }, keep);
}

}  // namespace

asio::awaitable<std::expected<Decoded<protocol::QueryResponse>, CliError>> query(const ApiClient& client,
                                                                                 const protocol::QueryRequest& request,
                                                                                 KeepJson keep, CancelFlag cancel) {
    // Checked before the request is serialized, so an oversized text costs neither that work nor
    // an exchange.
    if (auto fits = check_query_length(request.query); !fits) co_return std::unexpected(std::move(fits.error()));
    SendRequest call = query_call(request);
    call.cancel = std::move(cancel);
    auto value = co_await get_json(client, std::move(call));
    if (!value) co_return std::unexpected(std::move(value.error()));
    co_return decode_query(client, std::move(*value), keep);
}

// There are three ways to a result: an index over the body, an index over a plain copy when a
// member name repeats, and last the parsed value as `query` reads it. Errors are settled before
// that last step, so a bad answer fails without its whole tree being built.
asio::awaitable<std::expected<QueryAnswer, CliError>> query_answer(const ApiClient& client,
                                                                   const protocol::QueryRequest& request, KeepJson keep,
                                                                   protocol::TextWork beside) {
    if (auto fits = check_query_length(request.query); !fits) co_return std::unexpected(std::move(fits.error()));
    auto answer = co_await send(client, query_call(request));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    // Held in a local of its own so that the text can be released early, before the last decoding
    // step.
    std::string body = std::move(answer->body);
    // `keep == KeepJson::no` is what asks for the steps to be indexed too. When no index results,
    // the code below still reads `body`.
    if (auto indexed = protocol::read_indexed_answer(body, keep == KeepJson::no, beside)) {
        co_return QueryAnswer{std::move(indexed->record), std::move(indexed->index), nullptr};
    }
    // A text that does not parse fails as parsing it fails, without its
    // value built first; one with a repeated member name is read from the
    // plain copy that parses as it does.
    const auto plain = protocol::check_json_text(body);
    // The check has three outcomes: an error for text that does not parse, true for text that can
    // be used as it is, and false for a repeated member name, as in `{"a":1,"a":2}`.
    if (!plain) co_return std::unexpected(unparsable_answer(client, "/v1/query", plain.error()));
    {
        // Scoped to this block so that the copy is freed before `parse_answer` builds the value.
        std::string copy;
        if (!*plain) {
            copy = protocol::plain_json_copy(body, {});
            if (auto indexed = protocol::read_indexed_answer(copy, keep == KeepJson::no)) {
                co_return QueryAnswer{std::move(indexed->record), std::move(indexed->index), nullptr};
            }
        }
        // The value's error, found a member or an element at a time, so a
        // body of millions of elements never stands as one tree for it.
        auto read = protocol::read_answer_as_value(*plain ? std::string_view(body) : std::string_view(copy));
        // Only the error of this read is used. On success the record still comes from the value
        // parsed below, which also supplies `json`.
        if (!read) co_return std::unexpected(bad_answer(client, "/v1/query", read.error()));
    }
    // Parses the original body, not the plain copy.
    auto value = parse_answer(client, "/v1/query", body);
    // Swapping with an empty temporary releases the buffer, which `clear()` need not do. It
    // happens before decoding, where `KeepJson::yes` holds the value twice.
    std::string().swap(body);
    if (!value) co_return std::unexpected(std::move(value.error()));
    auto decoded = decode_query(client, std::move(*value), keep);
    if (!decoded) co_return std::unexpected(std::move(decoded.error()));
    // A null `index` tells the caller that the record holds its lists itself.
    co_return QueryAnswer{std::move(decoded->record), nullptr, std::move(decoded->json)};
}

asio::awaitable<std::expected<void, CliError>> ask_stream(const ApiClient& client, const AskRequest& request,
                                                          const StreamPieces& pieces, CancelFlag cancel) {
    SendRequest call = charged_call("/v1/ask", protocol::codec::write_to_text(request), kAskTimeout);
    call.event_stream = true;
    call.cancel = std::move(cancel);
    // Nothing is decoded here: the events go to `pieces` while this awaits, so `pieces` must also
    // outlive the call.
    co_return co_await stream(client, std::move(call), pieces);
}

asio::awaitable<std::expected<Decoded<protocol::StepCheckResponse>, CliError>> check_step(
    const ApiClient& client, const protocol::StepCheckRequest& request) {
    constexpr std::string_view path = "/v1/steps/check";
    // Shares the query's 90 s limit and its `charged` mark.
    auto value = co_await get_json(client, charged_call(path, protocol::codec::write_to_text(request), kQueryTimeout));
    if (!value) co_return std::unexpected(std::move(value.error()));
    co_return decode<protocol::StepCheckResponse>(client, path, std::move(*value));
}

asio::awaitable<std::expected<Decoded<protocol::Me>, CliError>> me(const ApiClient& client, CancelFlag cancel) {
    SendRequest call;
    call.path = "/v1/me";
    // Reading the account changes nothing, so the request may be repeated.
    call.retry = true;
    call.cancel = std::move(cancel);
    auto value = co_await get_json(client, std::move(call));
    if (!value) co_return std::unexpected(std::move(value.error()));
    co_return decode<protocol::Me>(client, "/v1/me", std::move(*value));
}

asio::awaitable<std::expected<Decoded<std::vector<ApiKey>>, CliError>> keys(const ApiClient& client) {
    constexpr std::string_view path = "/v1/keys";
    SendRequest call;
    call.path = path;
    call.retry = true;
    // `send` is used instead of `get_json` because the body's text is needed twice, once for the
    // value and once for the strict read.
    auto answer = co_await send(client, std::move(call));
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto value = parse_answer(client, path, answer->body);
    if (!value) co_return std::unexpected(std::move(value.error()));
    // Read from the text too: a parsed value has already dropped a repeated member.
    if (auto strict = protocol::codec::read_from_text<std::vector<ApiKey>>(answer->body); !strict)
        co_return std::unexpected(bad_answer(client, path, strict.error()));
    // The strict read above serves only as a gate and its records are dropped; the record returned
    // comes from the same value as `json`.
    co_return decode<std::vector<ApiKey>>(client, path, std::move(*value));
}

asio::awaitable<std::expected<void, CliError>> revoke_key(const ApiClient& client, std::string_view id) {
    SendRequest call;
    call.method = Method::del;
    call.path = fmt::format("/v1/keys/{}", id);
    auto done = co_await send(client, std::move(call));
    // Success carries no data, so the answer's body is not looked at.
    if (!done) co_return std::unexpected(std::move(done.error()));
    co_return std::expected<void, CliError>{};
}

asio::awaitable<std::expected<void, CliError>> ready(const ApiClient& client, CancelFlag cancel) {
    SendRequest call;
    call.path = "/readyz";
    call.anonymous = true;
    call.cancel = std::move(cancel);
    // The outcome of the exchange is itself the answer; no body is decoded.
    auto done = co_await send(client, std::move(call));
    if (!done) co_return std::unexpected(std::move(done.error()));
    co_return std::expected<void, CliError>{};
}

std::string usage_path(protocol::UsagePeriod period, std::uint32_t limit) {
    return fmt::format("/v1/usage?period={}&limit={}", protocol::Enum<protocol::UsagePeriod>::name(period), limit);
}

asio::awaitable<std::expected<Decoded<std::vector<UsageTotal>>, CliError>> usage(const ApiClient& client,
                                                                                 protocol::UsagePeriod period,
                                                                                 std::uint32_t limit) {
    SendRequest call;
    call.path = usage_path(period, limit);
    call.retry = true;
    // Copied before `call` is moved away, because `decode` needs the path, query string included,
    // for its error.
    const std::string path = call.path;
    auto value = co_await get_json(client, std::move(call));
    if (!value) co_return std::unexpected(std::move(value.error()));
    co_return decode<std::vector<UsageTotal>>(client, path, std::move(*value));
}

}  // namespace tessarin::api

/*
 * Performs the updater's GET requests over the HTTP client the program supplies and sorts the
 * results into error kinds. `ChunkSink` stands between that client and a plain callback,
 * remembering the status and whether the callback stopped the transfer. `send_get` reads those two
 * before the client's own result, and `get_limited` builds on it to collect a body of bounded
 * size.
 */
#include "pavek/fetch.hpp"

#include "pavek/config.hpp"
#include "platform/url.hpp"

namespace pavek {
namespace {

class ChunkSink final : public HttpSink {
public:
    explicit ChunkSink(const std::function<bool(std::string_view)>& on_chunk) : on_chunk_(on_chunk) {}

    bool on_status(std::uint16_t status) override {
        status_ = status;
        return status >= 200 && status <= 299;
    }
    bool on_data(std::string_view chunk) override {
        if (!on_chunk_(chunk)) stopped_ = true;
        return !stopped_;
    }

    // Empty until an answer's status has arrived, as when the connection fails.
    std::optional<std::uint16_t> status_;
    bool stopped_ = false;

private:
    // Held by reference: the callback must outlive the sink.
    const std::function<bool(std::string_view)>& on_chunk_;
};

bool absolute_with_host(std::string_view url) {
    const auto parsed = tessarin::platform::Url::parse(url);
    // A missing host and an empty one are both refused.
    return parsed && parsed->host && !parsed->host->serialize().empty();
}

}  // namespace

std::expected<UpdaterHttpClient, UpdateError> updater_http_client(const UpdaterConfig& config,
                                                                  std::optional<std::chrono::milliseconds> total) {
    // Failing here means the client returned below has a non-null `http`, which `send_get`
    // dereferences without a test.
    if (!config.http) return std::unexpected(UpdateError{UpdateError::Network{"no HTTP client in this program"}});
    return UpdaterHttpClient{config.http, total};
}

asio::awaitable<std::expected<void, UpdateError>> send_get(const UpdaterHttpClient& client, std::string_view url,
                                                           const std::function<bool(std::string_view)>& on_chunk) {
    if (!absolute_with_host(url))
        co_return std::unexpected(UpdateError{UpdateError::Network{"invalid URL: " + std::string(url)}});
    ChunkSink sink(on_chunk);
    auto done = co_await client.http->get(std::string(url), client.total_timeout, sink);
    // The status comes first: the sink itself stops the transfer on a bad one, so `done` alone
    // would not tell why it ended.
    if (sink.status_ && (*sink.status_ < 200 || *sink.status_ > 299))
        co_return std::unexpected(UpdateError{UpdateError::Status{std::string(url), *sink.status_}});
    // A stop the callback asked for is success, whatever the client reports for the cut transfer.
    if (sink.stopped_) co_return std::expected<void, UpdateError>{};
    if (!done) co_return std::unexpected(UpdateError{UpdateError::Network{std::move(done.error())}});
    co_return std::expected<void, UpdateError>{};
}

asio::awaitable<std::expected<std::string, UpdateError>> get_limited(const UpdaterHttpClient& client,
                                                                     std::string_view url, std::uint64_t limit) {
    std::string body;
    bool too_large = false;
    const std::function<bool(std::string_view)> collect = [&](std::string_view chunk) {
        // The limit counts what arrives, never what the server announced.
        if (body.size() + chunk.size() > limit) {
            too_large = true;
            return false;
        }
        body.append(chunk);
        return true;
    };
    auto done = co_await send_get(client, url, collect);
    if (!done) co_return std::unexpected(std::move(done.error()));
    // `send_get` reports success after a stop, so without this test a truncated body would be
    // returned as complete.
    if (too_large) co_return std::unexpected(UpdateError{UpdateError::TooLarge{std::string(url), limit}});
    co_return body;
}

}  // namespace pavek

/*
 * Carries the updater's GET requests over the API client's curl transport. TransportGet makes that
 * transport on the first request and keeps it for later ones, while SinkBridge hands the
 * response's status and data on to the updater's own sink. DeadlineGet wraps another getter and
 * shortens the time each request may take. Both getters refuse a request with the same error once
 * less than a whole millisecond is left.
 */
#include "src/updates/http.hpp"

#include <algorithm>
#include <mutex>

#include "src/api/errors.hpp"
#include "src/api/transport.hpp"
#include "src/base/runtime.hpp"

namespace tessarin::updates {
namespace {

// Gives the sink's answers back to the transport unchanged. It holds the sink by reference, so the
// sink must outlive the exchange.
class SinkBridge final : public api::ResponseSink {
public:
    explicit SinkBridge(pavek::HttpSink& sink) : sink_(sink) {}
    bool on_head(const api::ResponseHead& head) override { return sink_.on_status(head.status); }
    bool on_data(std::string_view chunk) override { return sink_.on_data(chunk); }

private:
    pavek::HttpSink& sink_;
};

std::unexpected<std::string> no_time_left() { return std::unexpected(std::string("no time left for the request")); }

class TransportGet final : public pavek::HttpGet {
public:
    // The clock is kept by reference and must outlive this object.
    TransportGet(std::chrono::milliseconds stall, HttpLane lane, platform::Clock& clock)
        : stall_(stall), lane_(lane), clock_(clock) {}

    asio::awaitable<std::expected<void, std::string>> get(std::string url,
                                                          std::optional<std::chrono::milliseconds> total,
                                                          pavek::HttpSink& sink) override {
        // Read before the transport is made, so that the time spent making it can be taken off the
        // total.
        const auto asked = clock_.now();
        auto transport = this->transport();
        if (!transport) co_return std::unexpected(std::move(transport.error()));
        // The total time covers making the transport too (the first request
        // loads libcurl): a request given the time to a deadline is over by it.
        if (total) {
            // With a total of 500 ms and 120 ms spent on the transport, the request gets 380 ms.
            // Without a total nothing is taken off and no total time-out is set.
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - asked);
            if (spent >= *total) co_return no_time_left();
            *total -= spent;
        }
        api::HttpRequest request;
        request.method = api::Method::get;
        // Must come before the next line, which moves `url` away.
        request.allow_plain_http = api::check_plain_http(url).has_value();
        request.url = std::move(url);
        request.timeout = total;
        // Lives in the coroutine's frame, so it stays valid while the exchange is awaited.
        SinkBridge bridge(sink);
        auto done = co_await (*transport)->exchange(request, bridge);
        if (!done) co_return std::unexpected(done.error().text());
        co_return std::expected<void, std::string>{};
    }

private:
    std::expected<std::shared_ptr<api::Transport>, std::string> transport() {
        // Held over both the test and the making, so first requests that come together share one
        // transport. It is released on return, before any transfer starts.
        std::lock_guard lock(mutex_);
        if (transport_) return transport_;
        Runtime* runtime = Runtime::current();
        if (runtime == nullptr) return std::unexpected(std::string("no runtime for HTTP requests"));
        api::CurlOptions options;
        options.user_agent = "pavek-updater/0.1.0";
        options.connect_timeout = std::chrono::seconds(10);
        options.max_redirects = 10;
        options.stall_timeout = stall_;
        auto made = api::make_curl_transport(
            lane_ == HttpLane::background ? runtime->background_executor() : runtime->blocking_executor(),
            std::move(options));
        // `transport_` stays empty on a failure, so the next request tries again.
        if (!made) return std::unexpected(std::move(made.error()));
        transport_ = std::move(*made);
        return transport_;
    }

    std::chrono::milliseconds stall_;
    HttpLane lane_;
    platform::Clock& clock_;
    std::mutex mutex_;
    std::shared_ptr<api::Transport> transport_;
};

// The deadline is fixed when the object is made, so requests sent one after another share the same
// time and a later one gets only what the earlier ones left.
class DeadlineGet final : public pavek::HttpGet {
public:
    DeadlineGet(std::shared_ptr<pavek::HttpGet> inner, platform::Clock::TimePoint deadline, platform::Clock& clock)
        : inner_(std::move(inner)), deadline_(deadline), clock_(clock) {}

    asio::awaitable<std::expected<void, std::string>> get(std::string url,
                                                          std::optional<std::chrono::milliseconds> total,
                                                          pavek::HttpSink& sink) override {
        // The cast drops fractions: 0.6 ms left becomes zero and the request is refused.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - clock_.now());
        if (left <= std::chrono::milliseconds::zero()) co_return no_time_left();
        // With 300 ms left, a total of 1000 ms becomes 300 ms, a total of 100 ms stays, and no
        // total at all becomes 300 ms.
        co_return co_await inner_->get(std::move(url), total ? std::min(*total, left) : left, sink);
    }

private:
    std::shared_ptr<pavek::HttpGet> inner_;
    platform::Clock::TimePoint deadline_;
    platform::Clock& clock_;
};

}  // namespace

// Makes no transport yet, so it may be called before a runtime exists; only the first request
// needs one.
std::shared_ptr<pavek::HttpGet> updater_http(std::chrono::milliseconds stall, HttpLane lane, platform::Clock& clock) {
    return std::make_shared<TransportGet>(stall, lane, clock);
}

std::shared_ptr<pavek::HttpGet> within_deadline(std::shared_ptr<pavek::HttpGet> inner,
                                                platform::Clock::TimePoint deadline, platform::Clock& clock) {
    return std::make_shared<DeadlineGet>(std::move(inner), deadline, clock);
}

}  // namespace tessarin::updates

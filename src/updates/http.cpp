#include "src/updates/http.hpp"

#include <mutex>

#include "src/api/errors.hpp"
#include "src/api/transport.hpp"
#include "src/base/runtime.hpp"

namespace tessarin::updates {
namespace {

class SinkBridge final : public api::ResponseSink {
public:
    explicit SinkBridge(pavek::HttpSink& sink) : sink_(sink) {}
    bool on_head(const api::ResponseHead& head) override { return sink_.on_status(head.status); }
    bool on_data(std::string_view chunk) override { return sink_.on_data(chunk); }

private:
    pavek::HttpSink& sink_;
};

class TransportGet final : public pavek::HttpGet {
public:
    explicit TransportGet(std::chrono::milliseconds stall) : stall_(stall) {}

    asio::awaitable<std::expected<void, std::string>> get(std::string url,
                                                          std::optional<std::chrono::milliseconds> total,
                                                          pavek::HttpSink& sink) override {
        auto transport = this->transport();
        if (!transport) co_return std::unexpected(std::move(transport.error()));
        api::HttpRequest request;
        request.method = api::Method::get;
        request.allow_plain_http = api::check_plain_http(url).has_value();
        request.url = std::move(url);
        request.timeout = total;
        SinkBridge bridge(sink);
        auto done = co_await (*transport)->exchange(request, bridge);
        if (!done) co_return std::unexpected(done.error().text());
        co_return std::expected<void, std::string>{};
    }

private:
    std::expected<std::shared_ptr<api::Transport>, std::string> transport() {
        std::lock_guard lock(mutex_);
        if (transport_) return transport_;
        Runtime* runtime = Runtime::current();
        if (runtime == nullptr) return std::unexpected(std::string("no runtime for HTTP requests"));
        api::CurlOptions options;
        options.user_agent = "pavek-updater/0.1.0";
        options.connect_timeout = std::chrono::seconds(10);
        options.max_redirects = 10;
        options.stall_timeout = stall_;
        auto made = api::make_curl_transport(runtime->blocking_executor(), std::move(options));
        if (!made) return std::unexpected(std::move(made.error()));
        transport_ = std::move(*made);
        return transport_;
    }

    std::chrono::milliseconds stall_;
    std::mutex mutex_;
    std::shared_ptr<api::Transport> transport_;
};

}  // namespace

std::shared_ptr<pavek::HttpGet> updater_http(std::chrono::milliseconds stall) {
    return std::make_shared<TransportGet>(stall);
}

}  // namespace tessarin::updates

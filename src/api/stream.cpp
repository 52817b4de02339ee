#include "src/api/stream.hpp"

#include <future>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/redirect_error.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/use_future.hpp>

namespace tessarin::api {

namespace {

// The head, a piece of the body, or how the exchange ended.
using Message = std::variant<ResponseHead, std::string, std::expected<void, TransportFailure>>;
using Queue = asio::experimental::concurrent_channel<void(asio::error_code, Message)>;

// Pieces in flight between the transfer and the reader; libcurl hands over
// at most 16 KiB at a time.
constexpr std::size_t kQueued = 16;

}  // namespace

struct StreamedExchange::State final : ResponseSink {
    explicit State(Queue::executor_type executor) : queue(executor, kQueued) {}

    // On the transfer's thread: waits for room, and stops the transfer once
    // the reader has gone.
    bool hand_over(Message message) {
        // Room in the queue (the usual case) takes the piece at once; only a
        // full queue makes the transfer wait. A refused try leaves the message whole.
        if (queue.try_send(asio::error_code{}, std::move(message))) return true;
        if (!queue.is_open()) return false;
        try {
            queue.async_send(asio::error_code{}, std::move(message), asio::use_future).get();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    bool on_head(const ResponseHead& received) override { return hand_over(received); }
    bool on_data(std::string_view chunk) override { return hand_over(std::string(chunk)); }

    Queue queue;
    ResponseHead head;
    bool ended = false;
};

asio::awaitable<std::expected<StreamedExchange, TransportFailure>> StreamedExchange::start(
    std::shared_ptr<Transport> transport, HttpRequest request) {
    auto executor = co_await asio::this_coro::executor;
    auto state = std::make_shared<State>(executor);
    auto shared_request = std::make_shared<HttpRequest>(std::move(request));
    // The transfer outlives this frame when the reader stops early: it holds
    // its own references to the request and the queue.
    asio::co_spawn(
        executor,
        [state, transport, shared_request]() -> asio::awaitable<void> {
            auto result = co_await transport->exchange(*shared_request, *state);
            asio::error_code ignored;
            co_await state->queue.async_send(asio::error_code{}, Message(std::move(result)),
                                             asio::redirect_error(asio::use_awaitable, ignored));
        },
        asio::detached);

    StreamedExchange exchange(state);
    asio::error_code error;
    Message first = co_await state->queue.async_receive(asio::redirect_error(asio::use_awaitable, error));
    if (auto* head = std::get_if<ResponseHead>(&first)) {
        state->head = std::move(*head);
        co_return exchange;
    }
    TransportFailure failure;
    failure.kind = TransportFailure::Kind::transfer;
    failure.causes = {"the exchange ended without an answer"};
    if (auto* ended = std::get_if<std::expected<void, TransportFailure>>(&first); ended && !*ended)
        failure = std::move(ended->error());
    co_return std::unexpected(std::move(failure));
}

StreamedExchange::StreamedExchange(std::shared_ptr<State> state) : state_(std::move(state)) {}
StreamedExchange::StreamedExchange(StreamedExchange&&) noexcept = default;
StreamedExchange& StreamedExchange::operator=(StreamedExchange&& other) noexcept {
    if (this != &other) {
        if (state_) state_->queue.close();
        state_ = std::move(other.state_);
    }
    return *this;
}
StreamedExchange::~StreamedExchange() {
    if (state_) state_->queue.close();
}

const ResponseHead& StreamedExchange::head() const noexcept { return state_->head; }

asio::awaitable<BodyPiece> StreamedExchange::read_chunk() {
    if (state_->ended) co_return BodyPiece{BodyPiece::End{}};
    asio::error_code error;
    Message message = co_await state_->queue.async_receive(asio::redirect_error(asio::use_awaitable, error));
    if (auto* bytes = std::get_if<std::string>(&message); bytes && !error) co_return BodyPiece{std::move(*bytes)};
    state_->ended = true;
    if (auto* ended = std::get_if<std::expected<void, TransportFailure>>(&message); ended && !error && !*ended)
        co_return BodyPiece{std::move(ended->error())};
    co_return BodyPiece{BodyPiece::End{}};
}

}  // namespace tessarin::api

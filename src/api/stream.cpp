#include "src/api/stream.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "src/base/runtime.hpp"
#include "src/base/crash.hpp"

namespace tessarin::api {

namespace {

// The head, a piece of the body, or how the exchange ended.
using Message = std::variant<ResponseHead, std::string, std::expected<void, TransportFailure>>;

// The body bytes in flight between the transfer and the reader: when they
// reach this, the transfer waits for the reader.
constexpr std::size_t kQueuedBytes = std::size_t{256} << 10;

// How often a transfer waiting for room looks whether the runtime is ending.
constexpr std::chrono::milliseconds kShutdownCheck{100};

}  // namespace

// A plain queue between the transfer's thread and the reading task. The
// transfer waits for room on a condition variable; the reader, a coroutine,
// never blocks a thread: when the queue is empty it leaves its continuation
// behind, and the next piece posts it back to the reader's executor. Bytes
// that arrive while the reader has not yet taken the last ones join them: the
// reader takes all that came since it last looked at once, so a transfer that
// hands over many small pieces (one per chunk of the body) costs one wake-up
// per batch, not one per piece. Once the reader takes the body directly
// (`take_directly`), the transfer hands each piece to it on its own thread
// and the queue carries only the end. Once the reader has gone, every
// hand-over gives up at once, so the transfer stops instead of waiting for a
// reader that will never come.
struct StreamedExchange::State final : ResponseSink {
    // On the transfer's thread.
    bool hand_over(Message message, bool last = false) { return put(std::move(message), last); }
    bool on_head(const ResponseHead& received) override { return hand_over(received); }
    bool on_data(std::string_view chunk) override {
        std::function<void()> resume;
        {
            std::unique_lock lock(mutex);
            if (!wait_for_room(lock)) return false;
            if (direct) {
                // Once the reader takes pieces directly nothing waits in the
                // queue: this one is next. `direct` is set once and kept.
                lock.unlock();
                return direct(chunk);
            }
            queued_bytes += chunk.size();
            if (auto* back = pieces.empty() ? nullptr : std::get_if<std::string>(&pieces.back()))
                back->append(chunk);
            else
                pieces.emplace_back(std::string(chunk));
            resume = std::exchange(waiting, nullptr);
        }
        if (resume) resume();
        return true;
    }
    // Whether the transfer goes on: it waits while the queue is full and the
    // reader takes nothing directly.
    bool wait_for_room(std::unique_lock<std::mutex>& lock) {
        while (!reader_gone && !direct && queued_bytes >= kQueuedBytes) {
            if (shutdown_requested()) return false;
            room.wait_for(lock, kShutdownCheck);
        }
        return !reader_gone;
    }
    // Queues a message other than body bytes and wakes the reader. `last`
    // (the end of the exchange) never waits for room: it comes from a task,
    // which must not block its thread.
    bool put(Message message, bool last) {
        std::function<void()> resume;
        {
            std::unique_lock lock(mutex);
            if (!last && !wait_for_room(lock)) return false;
            if (reader_gone) return false;
            pieces.push_back(std::move(message));
            resume = std::exchange(waiting, nullptr);
        }
        if (resume) resume();
        return true;
    }

    // The reader has gone: pieces held and to come are dropped.
    void stop() {
        std::lock_guard lock(mutex);
        reader_gone = true;
        pieces.clear();
        queued_bytes = 0;
        room.notify_all();
    }

    // On the reader's side: the queued pieces first, in order; then, with
    // nothing queued, every piece to come on the transfer's thread.
    bool take_directly(std::function<bool(std::string_view)> take) {
        for (;;) {
            std::optional<std::string> queued;
            {
                std::lock_guard lock(mutex);
                if (reader_gone) return false;
                if (pieces.empty() || !std::holds_alternative<std::string>(pieces.front())) {
                    direct = std::move(take);
                    room.notify_all();
                    return true;
                }
                queued = std::move(std::get<std::string>(pieces.front()));
                pieces.pop_front();
                queued_bytes -= queued->size();
                room.notify_one();
            }
            if (!take(*queued)) return false;
        }
    }

    std::optional<Message> try_take() {
        std::lock_guard lock(mutex);
        if (pieces.empty()) return std::nullopt;
        Message message = std::move(pieces.front());
        pieces.pop_front();
        if (const auto* bytes = std::get_if<std::string>(&message)) queued_bytes -= bytes->size();
        room.notify_one();
        return message;
    }

    // Awaits the next message on the reader's own executor.
    asio::awaitable<Message> take() {
        while (true) {
            if (auto message = try_take()) co_return std::move(*message);
            co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(
                [this](auto handler) {
                    auto shared = std::make_shared<decltype(handler)>(std::move(handler));
                    std::function<void()> resume = [shared] {
                        auto home = asio::get_associated_executor(*shared);
                        asio::post(home, std::move(*shared));
                    };
                    std::unique_lock lock(mutex);
                    if (pieces.empty()) {
                        waiting = std::move(resume);
                        return;
                    }
                    lock.unlock();
                    resume();
                },
                asio::use_awaitable);
        }
    }

    std::mutex mutex;
    std::condition_variable room;
    std::deque<Message> pieces;
    // The body bytes in `pieces`.
    std::size_t queued_bytes = 0;
    // The reader's continuation while it waits for a piece.
    std::function<void()> waiting;
    // Takes each piece of the body as it arrives, once the reader asked for that.
    std::function<bool(std::string_view)> direct;
    bool reader_gone = false;

    // The reader's own.
    ResponseHead head;
    bool ended = false;
};

asio::awaitable<std::expected<StreamedExchange, TransportFailure>> StreamedExchange::start(
    std::shared_ptr<Transport> transport, HttpRequest request) {
    auto executor = co_await asio::this_coro::executor;
    auto state = std::make_shared<State>();
    auto shared_request = std::make_shared<HttpRequest>(std::move(request));
    // The transfer outlives this frame when the reader stops early: it holds
    // its own references to the request and the queue.
    asio::co_spawn(
        executor,
        [state, transport, shared_request]() -> asio::awaitable<void> {
            auto result = co_await transport->exchange(*shared_request, *state);
            state->hand_over(Message(std::move(result)), true);
        },
        crash::end_task);

    StreamedExchange exchange(state);
    Message first = co_await state->take();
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
        if (state_) state_->stop();
        state_ = std::move(other.state_);
    }
    return *this;
}
StreamedExchange::~StreamedExchange() {
    if (state_) state_->stop();
}

const ResponseHead& StreamedExchange::head() const noexcept { return state_->head; }

bool StreamedExchange::take_directly(std::function<bool(std::string_view)> take) {
    return state_->take_directly(std::move(take));
}

asio::awaitable<BodyPiece> StreamedExchange::read_chunk() {
    if (state_->ended) co_return BodyPiece{BodyPiece::End{}};
    Message message = co_await state_->take();
    if (auto* bytes = std::get_if<std::string>(&message)) co_return BodyPiece{std::move(*bytes)};
    state_->ended = true;
    if (auto* ended = std::get_if<std::expected<void, TransportFailure>>(&message); ended && !*ended)
        co_return BodyPiece{std::move(ended->error())};
    co_return BodyPiece{BodyPiece::End{}};
}

}  // namespace tessarin::api

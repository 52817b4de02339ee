#pragma once
// The workbench's message queue: many senders on any thread, one receiver.
// Unbounded, so that no producer ever waits for the loop; a send fails once
// the receiver is gone, which is how producers learn that the loop ended.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tessarin::tui {

template <class T>
class Channel {
    struct State {
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<T> queue;
        bool receiver_gone = false;
        std::size_t senders = 0;
    };

public:
    class Sender {
    public:
        Sender() = default;
        explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) { attach(); }
        Sender(const Sender& other) : state_(other.state_) { attach(); }
        Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
        Sender& operator=(Sender other) noexcept {
            std::swap(state_, other.state_);
            return *this;
        }
        ~Sender() { detach(); }

        /// Queues `value`; false (and `value` dropped) once the receiver is gone.
        bool send(T value) const {
            if (!state_) return false;
            {
                std::lock_guard lock(state_->mutex);
                if (state_->receiver_gone) return false;
                state_->queue.push_back(std::move(value));
            }
            state_->ready.notify_one();
            return true;
        }

    private:
        void attach() {
            if (!state_) return;
            std::lock_guard lock(state_->mutex);
            ++state_->senders;
        }
        void detach() {
            if (!state_) return;
            {
                std::lock_guard lock(state_->mutex);
                --state_->senders;
            }
            state_->ready.notify_all();
            state_.reset();
        }
        std::shared_ptr<State> state_;
    };

    class Receiver {
    public:
        Receiver() = default;
        explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Receiver(Receiver&&) noexcept = default;
        Receiver& operator=(Receiver&& other) noexcept {
            close();
            state_ = std::move(other.state_);
            return *this;
        }
        ~Receiver() { close(); }

        /// The next message, waiting for it; none once every sender is gone
        /// and the queue is empty.
        std::optional<T> receive() {
            std::unique_lock lock(state_->mutex);
            state_->ready.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
            return take();
        }
        /// The next message already queued, without waiting.
        std::optional<T> try_receive() {
            std::lock_guard lock(state_->mutex);
            return take();
        }
        /// Drops the receiving end: later sends fail, queued messages go.
        void close() {
            if (!state_) return;
            std::lock_guard lock(state_->mutex);
            state_->receiver_gone = true;
            state_->queue.clear();
        }

    private:
        std::optional<T> take() {
            if (state_->queue.empty()) return std::nullopt;
            T value = std::move(state_->queue.front());
            state_->queue.pop_front();
            return value;
        }
        std::shared_ptr<State> state_;
    };

    /// A new channel's two ends.
    static std::pair<Sender, Receiver> make() {
        auto state = std::make_shared<State>();
        return {Sender(state), Receiver(state)};
    }
};

}  // namespace tessarin::tui

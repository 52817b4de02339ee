/*
 * Runs tasks on a worker pool and blocking work on up to two more pools made on demand, and ends
 * them together. Pool threads serve a queue until it is stopped, so stopping has to come before
 * joining. The shutdown flag and the pointer to the current runtime are process-wide; a new
 * runtime remembers the one it replaces and puts it back when destroyed.
 */
#include "src/base/runtime.hpp"

#include <algorithm>
#include <array>
#include <thread>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

namespace tessarin {

namespace {

std::atomic<bool> g_shutdown{false};
std::atomic<Runtime*> g_current{nullptr};

std::size_t pick(std::size_t wanted, std::size_t fallback) { return wanted != 0 ? wanted : fallback; }

}  // namespace

ThreadStarter default_thread_starter() {
    return [](std::function<void()> body) { return std::thread(std::move(body)); };
}

ThreadPool::ThreadPool(std::size_t threads, const ThreadStarter& start) {
    try {
        // Reserved first, so that storing a started thread cannot fail on allocation: destroying a
        // joinable `std::thread` ends the process.
        threads_.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i) threads_.push_back(start([this] { queue_.attach(); }));
    } catch (const std::exception& failure) {
        // The threads started wait for work until the queue stops.
        stop();
        join();
        throw RuntimeStartError(failure.what());
    }
}

ThreadPool::~ThreadPool() {
    stop();
    join();
}

void ThreadPool::stop() { queue_.stop(); }

void ThreadPool::join() {
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

// `hardware_concurrency` may give 0 when the count is unknown.
std::size_t Runtime::processors() noexcept { return std::max<std::size_t>(1, std::thread::hardware_concurrency()); }

// A runtime for many transfers side by side asks for 0: eight blocking threads
// keep them from queueing behind each other.
Runtime::Runtime(std::size_t workers, std::size_t blocking_threads, ThreadStarter start)
    : start_(std::move(start)),
      workers_(pick(workers, processors()), start_),
      blocking_threads_(pick(blocking_threads, std::max<std::size_t>(8, processors()))),
      previous_(g_current.exchange(this)) {}

Runtime::~Runtime() {
    shutdown();
    Runtime* self = this;
    // Restores the previous runtime only if this one is still current, so a newer one keeps its
    // place.
    g_current.compare_exchange_strong(self, previous_);
}

Runtime::Executor Runtime::started(std::unique_ptr<ThreadPool>& pool, std::size_t threads) {
    // Held while the threads start, so two first calls at once still make one pool.
    const std::lock_guard lock(blocking_mutex_);
    if (!pool) {
        try {
            pool = std::make_unique<ThreadPool>(threads, start_);
        } catch (const RuntimeStartError&) {
            throw;
        } catch (const std::exception& failure) {
            throw RuntimeStartError(failure.what());
        }
        // Asked for by a task still winding down: its work is dropped like the rest.
        if (stopped_) pool->stop();
    }
    return pool->get_executor();
}

Runtime::Executor Runtime::blocking_executor() { return started(blocking_, blocking_threads_); }

Runtime::Executor Runtime::background_executor() { return started(background_, 1); }

void Runtime::shutdown() {
    std::array<ThreadPool*, 2> pools{};
    {
        // The pointers are copied out so that the joins run without the lock. A task winding down
        // may still ask for an executor, which takes this mutex, and joining under it would
        // deadlock.
        const std::lock_guard lock(blocking_mutex_);
        if (stopped_) return;
        stopped_ = true;
        pools = {blocking_.get(), background_.get()};
    }
    // Set before the joins, since running transfers end early only by seeing this flag.
    g_shutdown.store(true);
    workers_.stop();
    for (ThreadPool* pool : pools) {
        if (pool != nullptr) pool->stop();
    }
    workers_.join();
    for (ThreadPool* pool : pools) {
        if (pool != nullptr) pool->join();
    }
    // Cleared once the threads are joined, so that a runtime made later does not find its
    // transfers told to stop.
    g_shutdown.store(false);
}

Runtime* Runtime::current() noexcept { return g_current.load(); }

bool shutdown_requested() noexcept { return g_shutdown.load(std::memory_order_relaxed); }

void set_shutdown_requested(bool requested) noexcept { g_shutdown.store(requested); }

asio::awaitable<void> TimerSleeper::sleep(Duration duration) {
    // The timer uses the calling task's own executor and lives in the coroutine's frame until the
    // wait ends.
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

Sleeper& timer_sleeper() {
    static TimerSleeper sleeper;
    return sleeper;
}

}  // namespace tessarin

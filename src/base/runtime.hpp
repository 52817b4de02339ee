#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include "src/base/sleeper.hpp"

namespace tessarin {

/// A thread of the runtime could not be started (a limit on threads or on
/// memory): the runtime cannot run. `what()` is the failure's own text.
/// `main` reports it as "errors-runtime" with exit code 1.
class RuntimeStartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Starts one thread running `body`; throws when it cannot. A seam, so that
/// tests fail the n-th start without a real limit.
using ThreadStarter = std::function<std::thread(std::function<void()> body)>;

/// The plain starter: `std::thread`.
ThreadStarter default_thread_starter();

/// A fixed number of threads serving one queue of work.
///
/// Unlike `asio::thread_pool`'s own constructor, which, when a thread cannot
/// be started, joins the threads already running while they still wait for
/// work (so the failure never returns), this one stops the queue first: a
/// start that fails part way ends the threads it did start and throws
/// `RuntimeStartError` at once.
class ThreadPool {
public:
    using Executor = asio::thread_pool::executor_type;

    ThreadPool(std::size_t threads, const ThreadStarter& start);
    /// Stops the queue and waits for the threads.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    Executor get_executor() noexcept { return queue_.get_executor(); }
    /// Drops the work not yet begun; the threads end after their current item.
    void stop();
    /// Waits for the threads once they are stopped.
    void join();

    std::size_t size() const noexcept { return threads_.size(); }

private:
    asio::thread_pool queue_{0};  // starts no threads of its own: ours attach to it
    std::vector<std::thread> threads_;
};

/// The program's asynchronous runtime: a pool of worker threads on which
/// tasks (C++ coroutines returning `asio::awaitable`) run, and a separate pool
/// for blocking work (HTTP transfers), so that a long transfer never holds a
/// worker that other tasks need.
///
/// `main` makes one and blocks on `block_on(run(...))`. Tasks spawn further
/// tasks with `asio::co_spawn(runtime.executor(), ...)`. Never call
/// `block_on` from a thread of the runtime itself.
class Runtime {
public:
    using Executor = asio::thread_pool::executor_type;

    /// A command's runtime: one worker and one blocking thread. A command
    /// waits on one thing at a time; every further thread would cost each run
    /// its start, its stack and the wake-ups between cores.
    static constexpr std::size_t kCommandWorkers = 1;
    static constexpr std::size_t kCommandBlockingThreads = 1;

    /// `workers` 0 means one per processor, `blocking_threads` 0 at least
    /// eight. Throws `RuntimeStartError` when a worker cannot be started; the
    /// workers already started are ended first.
    explicit Runtime(std::size_t workers = kCommandWorkers, std::size_t blocking_threads = kCommandBlockingThreads,
                     ThreadStarter start = default_thread_starter());
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Executor executor() noexcept { return workers_.get_executor(); }
    /// The pool for blocking work, started by the first call: most commands
    /// never transfer anything. Throws `RuntimeStartError` when one of its
    /// threads cannot be started (the next call tries again).
    Executor blocking_executor();

    /// One thread of its own for the blocking work of what runs beside the
    /// command (the update check), so that neither ever queues behind the
    /// other: not their transfers, not the host-name lookups inside them.
    /// Started by the first call, stopped with the rest; throws as
    /// `blocking_executor` does.
    Executor background_executor();

    /// Runs `task` on the workers and waits for its result on this thread.
    /// An exception that escapes the task is rethrown here.
    template <class T>
    T block_on(asio::awaitable<T> task);

    /// Stops every pool: pending tasks and blocking work not yet begun are
    /// dropped, and transfers in progress are told to stop
    /// (`shutdown_requested`). Waits for the threads.
    void shutdown();

    /// The number of logical processors (at least 1).
    static std::size_t processors() noexcept;

    /// The runtime made last and not yet destroyed, or null.
    static Runtime* current() noexcept;

private:
    ThreadStarter start_;
    ThreadPool workers_;
    std::size_t blocking_threads_;
    /// Starts `pool` with `threads` threads when it is not running yet.
    Executor started(std::unique_ptr<ThreadPool>& pool, std::size_t threads);

    std::mutex blocking_mutex_;  // guards blocking_, background_ and stopped_
    std::unique_ptr<ThreadPool> blocking_;
    std::unique_ptr<ThreadPool> background_;
    Runtime* previous_ = nullptr;
    bool stopped_ = false;
};

/// Set once a runtime shuts down; long blocking work checks it and gives up.
bool shutdown_requested() noexcept;

/// Sets or clears what `shutdown_requested` reports, for pools that live
/// beside the runtime and must stop their transfers before it ends.
void set_shutdown_requested(bool requested) noexcept;

/// Runs the blocking function `work` on `blocking` (a pool's executor) and resumes
/// the calling task with its result on the task's own executor. `R` is the result type.
template <class R, class Executor, class Work>
asio::awaitable<R> run_blocking(Executor blocking, Work work) {
    auto initiate = [blocking, work = std::move(work)](auto handler) mutable {
        asio::post(blocking, [work = std::move(work), handler = std::move(handler)]() mutable {
            R result = work();
            auto home = asio::get_associated_executor(handler);
            asio::dispatch(home, [handler = std::move(handler), result = std::move(result)]() mutable {
                std::move(handler)(std::move(result));
            });
        });
    };
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(R)>(std::move(initiate),
                                                                                    asio::use_awaitable);
}

template <class T>
T Runtime::block_on(asio::awaitable<T> task) {
    std::promise<T> promise;
    auto result = promise.get_future();
    asio::co_spawn(
        executor(),
        [task = std::move(task), promise = std::move(promise)]() mutable -> asio::awaitable<void> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(task);
                    promise.set_value();
                } else {
                    promise.set_value(co_await std::move(task));
                }
            } catch (...) {
                promise.set_exception(std::current_exception());
            }
        },
        asio::detached);
    return result.get();
}

}  // namespace tessarin
